# Build settings of the product: which edition this build is and the passwords of
# the content archive of each edition. They are cache variables so that a release
# build can set them on the command line without touching the sources.

option(LUMINDRA_CE_EDITION "Build the Collector's Edition" OFF)
option(LUMINDRA_SURVEY_EDITION "Build the survey edition (opens the survey page at exit)" ON)
option(LUMINDRA_PORTAL_EDITION "Build the portal edition" OFF)

set(LUMINDRA_PASSWORD_STANDARD "B02uec5IvjvJWVhzv4BEMSobAV6B7GttpWLx2C5LICeJcHmtDcShQeA8lFHc"
    CACHE STRING "Password of data.pak in the standard edition (60 letters and digits)")
set(LUMINDRA_PASSWORD_CE "epR4xCTqCgxP6JIjFNEWds69MSFbpOwaK3aV89cnM0TnYkz4DzabClswXvLF"
    CACHE STRING "Password of data.pak in the Collector's Edition (60 letters and digits)")
set(LUMINDRA_PASSWORD_SURVEY "PosW3mcvM80QEpcniCx6JS4ZQpmzeMtVgfWuCyU4D5ftVKjB2xk29aHSEACl"
    CACHE STRING "Password of data.pak in the survey edition (60 letters and digits)")

foreach(password_var LUMINDRA_PASSWORD_STANDARD LUMINDRA_PASSWORD_CE LUMINDRA_PASSWORD_SURVEY)
    if(NOT "${${password_var}}" MATCHES "^[A-Za-z0-9]+$")
        message(FATAL_ERROR "${password_var} must consist of letters and digits only")
    endif()
endforeach()

foreach(flag_var LUMINDRA_CE_EDITION LUMINDRA_SURVEY_EDITION LUMINDRA_PORTAL_EDITION)
    if(${flag_var})
        set(${flag_var}_VALUE true)
    else()
        set(${flag_var}_VALUE false)
    endif()
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)
