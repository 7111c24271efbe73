-- The engine's default entry script: the running services at work in a few lines. It reads what
-- the previous run saved in the user file store, looks up a text with placeholders, starts a
-- tween, lists the input devices, shows the title screen, records events in the journal and
-- saves its own record for the next run.

local store, user = engine.user_files, engine.user

local function record_descriptor()
  local d = UserFileDescriptor()
  d.folder, d.file, d.tag, d.max_size = "nets", "last_run", 0x4E455453, 256
  return d
end

-- The previous run's record: "run <n> balls <n>", read while the first frames run.
local saved = UserFileBytes(256)
local reading = store:read(user, record_descriptor(), saved, nil, false)
local previous, writing

local kinds = {}
for _, device in ipairs(engine.input_devices) do
  local name = InputDeviceKind.name_of(device.kind)
  kinds[name] = (kinds[name] or 0) + 1
end
local listed = {}
for name, n in pairs(kinds) do listed[#listed + 1] = n .. " " .. name end
table.sort(listed)
print("main.lua: input devices: " .. table.concat(listed, ", "))

-- The title screen: the layout document data/ui/title.layout, shown while its view model is.
engine.framework:add_screen_with_view_model("title", PlainViewModel(), UiLayer.main, 0)

local swing = FrameTweens.add(0, 100, 0, 2 / 60, UiEasing.quad_out)
local balls = 0

-- Saves this run's record once the previous one is known; the store's stop finishes the write.
local function save_record()
  local run = tonumber(previous and previous:match("run (%d+)") or 0) + 1
  local total = tonumber(previous and previous:match("balls (%d+)") or 0) + balls
  print("main.lua: " .. Text.lookup("{greeting}", {player = "Ann", run = run, balls = total}))
  writing = store:write(user, record_descriptor(), UserFileBytes(string.format("run %d balls %d", run, total)),
    nil, UserFileBytes(), true)
  Journal.record("nets", "run", run)
end

local function poll_read()
  if reading and reading:update() then
    if reading:state() == 3 then
      previous = saved:text():gsub("%z+$", "")
      print("main.lua: " .. Text.lookup("{last_saved}", {text = previous}))
    elseif reading:result() == 0x100002 then  -- no such file yet
      print("main.lua: " .. Text.lookup("{first_run}"))
    else
      print(string.format("main.lua: %s/nets/last_run.usf cannot be read (result 0x%x): starting over",
        engine.user_files_folder, reading:result()))
    end
    reading = nil
  end
end

function on_frame(frame, dt)
  balls = balls + 1
  Journal.record("nets", "ball", frame)
  poll_read()
end

function on_stop()
  poll_read()
  if reading then
    print("main.lua: the previous record was not read in time; nothing saved")
  elseif not writing then
    save_record()
  end
  print(string.format("main.lua: swing tween at %.0f of 100 (done %s), %d balls", swing.value, tostring(swing.done),
    balls))
end

return string.format("%d input devices, text '%s'", #engine.input_devices, Text.lookup("{journal_title}"))
