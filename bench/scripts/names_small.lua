-- Making one hundred thousand distinct names: names.lua at a tenth the size.
local s
for i = 1, 100000 do
    s = "item" .. i
end
print(s)
