// Thin wrappers over the main window's controls: one method per message.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <string>

struct t_Button {
  HWND window;
  void Enable(bool enabled) const { EnableWindow(window, enabled ? TRUE : FALSE); }
  bool Checked() const { return SendMessageW(window, BM_GETCHECK, 0, 0) == BST_CHECKED; }
  void SetChecked(bool checked) const {
    SendMessageW(window, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  void SetText(const std::wstring& text) const {
    SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  HFONT Font() const { return reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)); }
  void SetFont(HFONT font) const { SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE); }
};

struct t_ComboBox {
  HWND window;
  void AddString(const wchar_t* text) const {
    SendMessageW(window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text ? text : L""));
  }
  void Select(int index) const { SendMessageW(window, CB_SETCURSEL, static_cast<WPARAM>(index), 0); }
};

struct t_ToolTip {
  HWND window;
  // A tool over `control` (identified by its handle) showing `text`.
  void AddTool(HWND owner, HWND control, const std::wstring& text) const {
    TOOLINFOW info = {};
    info.cbSize = sizeof info;
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = owner;
    info.uId = reinterpret_cast<UINT_PTR>(control);
    info.lpszText = const_cast<wchar_t*>(text.c_str());  // the control copies it
    SendMessageW(window, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  }
};

struct t_ListView {
  HWND window;
  // A row whose texts the list asks for when it paints.
  void InsertCallbackRow(int index) const {
    LVITEMW item = {};
    item.mask = LVIF_TEXT;
    item.iItem = index;
    item.pszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(window, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
  void Update(int index) const { SendMessageW(window, LVM_UPDATE, static_cast<WPARAM>(index), 0); }
};

// A child window's rectangle in its parent's client coordinates.
inline RECT RectInParent(HWND control, HWND parent) {
  RECT rect = {};
  GetWindowRect(control, &rect);
  MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}
