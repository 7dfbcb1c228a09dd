-- Filling an array with one million numbers.
local values = {}
for i = 1, 1000000 do
    values[i] = i
end
print(#values)
