// SPDX-License-Identifier: GPL-2.0-or-later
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
  // Room for `count` rows, so that adding many rows does not grow it step by step.
  void Reserve(size_t count) const {
    SendMessageW(window, LVM_SETITEMCOUNT, static_cast<WPARAM>(count), LVSICF_NOINVALIDATEALL);
  }
  void DeleteRow(int index) const { SendMessageW(window, LVM_DELETEITEM, static_cast<WPARAM>(index), 0); }
  void DeleteAll() const { SendMessageW(window, LVM_DELETEALLITEMS, 0, 0); }
  int Count() const { return static_cast<int>(SendMessageW(window, LVM_GETITEMCOUNT, 0, 0)); }
  // The selected row, -1 when none.
  int Selected() const { return static_cast<int>(SendMessageW(window, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)); }
  RECT RowBounds(int index) const {
    RECT bounds = {};
    bounds.left = LVIR_BOUNDS;
    SendMessageW(window, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&bounds));
    return bounds;
  }
  // The row at a point of the list's client area, -1 when none.
  int HitTest(POINT point) const {
    LVHITTESTINFO hit = {};
    hit.pt = point;
    return static_cast<int>(SendMessageW(window, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  }
  // The insertion mark before (or `after`) a row; row -1 takes it away.
  void SetInsertMark(int row, bool after) const {
    LVINSERTMARK mark = {};
    mark.cbSize = sizeof mark;
    mark.dwFlags = after ? LVIM_AFTER : 0;
    mark.iItem = row;
    SendMessageW(window, LVM_SETINSERTMARK, 0, reinterpret_cast<LPARAM>(&mark));
  }
  void InsertColumn(const wchar_t* text, int width) const {
    LVCOLUMNW column = {};
    column.mask = LVCF_WIDTH | LVCF_TEXT;
    column.cx = width;
    column.pszText = const_cast<wchar_t*>(text ? text : L"");
    SendMessageW(window, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
  }
  void SetColumnOrder(const int* order, int count) const {
    SendMessageW(window, LVM_SETCOLUMNORDERARRAY, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(order));
  }
  void SetExtendedStyle(DWORD styles) const { SendMessageW(window, LVM_SETEXTENDEDLISTVIEWSTYLE, styles, styles); }
  HWND Header() const { return reinterpret_cast<HWND>(SendMessageW(window, LVM_GETHEADER, 0, 0)); }
  void SetRedraw(bool on) const { SendMessageW(window, WM_SETREDRAW, on ? TRUE : FALSE, 0); }
  void Repaint() const { InvalidateRect(window, nullptr, TRUE); }
};

// A child window's rectangle in its parent's client coordinates.
inline RECT RectInParent(HWND control, HWND parent) {
  RECT rect = {};
  GetWindowRect(control, &rect);
  MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}
