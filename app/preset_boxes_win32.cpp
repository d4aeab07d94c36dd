// SPDX-License-Identifier: GPL-2.0-or-later
// The preset check boxes: one per preset, stacked in the "Presets" group,
// each with its preset's hint as a tool tip. The template holds the first;
// the others are made below it, one row step apart.
#include <windows.h>
#include <commctrl.h>

#include "app/application.h"
#include "app/controls_win32.h"
#include "app/resource_ids.h"
#include "presets/selector.h"

int32_t t_Application::MakePresetBoxes() {
  HINSTANCE module = GetModuleHandleW(nullptr);
  // Owned by the window and destroyed with it; no handle is kept.
  const t_ToolTip tips{CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT,
                                       CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr, module, nullptr)};
  HFONT font = nullptr;
  int32_t step = 0;
  UINT id = IDC_FIRST_PRESET;
  for (const t_Preset& preset : engine.Presets()) {
    if (preset_boxes.empty()) {
      HWND first = GetDlgItem(window, IDC_FIRST_PRESET);
      preset_boxes.push_back(first);
      font = t_Button{first}.Font();
      RECT rect = {};
      GetWindowRect(first, &rect);
      step = PresetRowStep(rect.bottom - rect.top);
    } else {
      const RECT last = RectInParent(preset_boxes.back(), window);
      HWND box = CreateWindowExW(0, L"Button", preset.name.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX,
                                 last.left, last.top + step, last.right - last.left, last.bottom - last.top, window,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), module, nullptr);
      preset_boxes.push_back(box);
      t_Button{box}.SetFont(font);
    }
    const t_Button box{preset_boxes.back()};
    box.SetText(preset.name);
    box.SetChecked(preset.on);
    if (tips.window != nullptr) tips.AddTool(window, box.window, preset.hint);
    ++id;
  }
  return step;
}

// The auto check box has toggled itself; its preset follows it. The box is
// the program's own, not whatever handle the message carried.
void t_Application::PresetClicked(size_t index) {
  engine.SetPresetOn(index, t_Button{preset_boxes[index]}.Checked());
  UpdateAddButton();
}

void t_Application::UpdateAddButton() {
  any_preset_on = AnyPresetOn(engine.Presets());
  t_Button{add_button}.Enable(any_preset_on);
}
