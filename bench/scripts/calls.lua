-- 3 million calls of a function of one statement.
local count = 0
local function bump()
    count = count + 1
end
for i = 1, 3000000 do
    bump()
end
print(count)
