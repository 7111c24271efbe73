-- Plain arithmetic: a Mandelbrot set count, nothing allocated in the loop.  Argument: the width.
local n = tonumber((...)) or 1000
local iterations = 0
for y = 0, n - 1 do
  local ci = 2 * y / n - 1
  for x = 0, n - 1 do
    local cr = 2.5 * x / n - 2
    local zr, zi, i = 0, 0, 0
    while i < 100 and zr * zr + zi * zi < 4 do
      zr, zi = zr * zr - zi * zi + cr, 2 * zr * zi + ci
      i = i + 1
    end
    iterations = iterations + i
  end
end
print(iterations)
