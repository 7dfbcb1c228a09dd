-- Building a string of 5000 characters one character at a time.
local s = ""
for i = 1, 5000 do
    s = s .. "x"
end
print(#s)
