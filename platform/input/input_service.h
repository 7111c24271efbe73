#pragma once
// The window-message hub and the input system as a service of the engine program. Headless, the
// input system enumerates the stand-in's mouse and keyboard and fills up to four pads; each frame
// pumps the queued window messages to the hub's listeners and drains every device.
class InputSystem;
class WindowMessageHub;

InputSystem* engine_input_system();
WindowMessageHub* engine_window_message_hub();
