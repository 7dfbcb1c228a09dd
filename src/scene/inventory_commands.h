// The script commands of the inventory: pick_item, use, replace,
// reset_inventory, start_picking_anim, render_picking_animations,
// render_inventory and get_scale_factor.
#pragma once

class HoScriptRuntime;

// Installs their handlers; false when one was refused.
[[nodiscard]] bool installInventoryCommands(HoScriptRuntime* runtime);
