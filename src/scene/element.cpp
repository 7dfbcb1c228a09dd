// Defaults of elements and groups, and element name prefixes.
#include "scene/element.h"

#include <string_view>

#include "script/symbol.h"

namespace {

HoValue number(float n) { return HoValue{HoValueType::number, n, nullptr}; }

}  // namespace

HoElement::HoElement() {
    x = number(baseX);
    y = number(baseY);
    z = number(baseZ);
    offsetX = offsetY = offsetZ = number(0);
    angle = number(0);
    scale = scaleX = scaleY = number(1);
    absX = absY = absZ = absAngle = number(0);
    absSx = absSy = number(1);
    absW = absH = number(0);
    time = startTime = loopTime = number(0);
    alpha = number(1);
    hAlign = vAlign = number(0);
    charsCount = charsSpeed = number(0);
    textW = textH = number(0);
}

HoGroup::HoGroup() {
    startTime = loopTime = number(0);
}

HoSymbol* namePrefix(const HoSymbol* name) {
    if (name == nullptr) return nullptr;
    const std::string_view text(name->name, size_t(name->length));
    const size_t underscore = text.find('_');
    // A marker name such as _template_root has nothing before its "_": no prefix.
    if (underscore == std::string_view::npos || underscore == 0) return nullptr;
    return intern(text.substr(0, underscore));
}
