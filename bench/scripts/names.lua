-- Making one million distinct names, each a new string.
local s
for i = 1, 1000000 do
    s = "item" .. i
end
print(s)
