// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/drop_target_win32.h"

#include <shellapi.h>
#include <shlobj.h>

#include <cwchar>

#include "app/application.h"
#include "app/resource_map.h"
#include "intake/drop_check.h"
#include "sys/handle_win32.h"
#include "texts/texts.h"

namespace {

FORMATETC GlobalFormat(CLIPFORMAT format) { return {format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

// The file paths of a data object that carries a shell file list; none
// for any other data.
std::vector<std::wstring> DraggedPaths(IDataObject* data) {
  std::vector<std::wstring> paths;
  FORMATETC format = GlobalFormat(CF_HDROP);
  STGMEDIUM medium = {};
  if (data == nullptr || FAILED(data->QueryGetData(&format)) || FAILED(data->GetData(&format, &medium)))
    return paths;
  if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal != nullptr) {
    if (const auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal))) {
      const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring path(length + 1, L'\0');
        const UINT read = DragQueryFileW(drop, i, &path[0], length + 1);
        path.resize(read < length ? read : length);
        if (!path.empty()) paths.push_back(std::move(path));
      }
      GlobalUnlock(medium.hGlobal);
    }
  }
  ReleaseStgMedium(&medium);
  return paths;
}

}  // namespace

t_DropTarget::t_DropTarget() {
  CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_IDropTargetHelper, helper.ReceiveVoid());
}

void t_DropTarget::Register(HWND window) {
  window_ = window;
  CoLockObjectExternal(this, TRUE, FALSE);
  registered_ = SUCCEEDED(RegisterDragDrop(window, this));
}

void t_DropTarget::Revoke() {
  if (window_ == nullptr) return;
  if (registered_) RevokeDragDrop(window_);
  CoLockObjectExternal(this, FALSE, FALSE);
  window_ = nullptr;
  registered_ = false;
}

HRESULT STDMETHODCALLTYPE t_DropTarget::QueryInterface(REFIID id, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropTarget)) {
    *object = static_cast<IDropTarget*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE t_DropTarget::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&reference_count)); }

// The application object deletes the target; the count only answers COM.
ULONG STDMETHODCALLTYPE t_DropTarget::Release() { return static_cast<ULONG>(InterlockedDecrement(&reference_count)); }

HRESULT STDMETHODCALLTYPE t_DropTarget::DragEnter(IDataObject* data, DWORD, POINTL point, DWORD* effect) {
  try {
    Enter(data);
  } catch (...) {
    paths.clear();  // out of memory reading the names: the drag is refused
    accept = false;
  }
  SetFocus(window_);
  if (effect != nullptr) *effect = Effect();
  if (helper) {
    POINT where = {point.x, point.y};
    helper->DragEnter(window_, data, &where, Effect());
  }
  return S_OK;
}

void t_DropTarget::Enter(IDataObject* data) {
  paths.clear();
  accept = false;
  paths = DraggedPaths(data);
  const bool any_preset_on = g_application != nullptr && g_application->any_preset_on;
  const t_DropVerdict verdict = JudgeDrop(paths, any_preset_on);
  accept = verdict.accept;
  Describe(data, DropMessageText(verdict.message));
}

// The shell draws the drag image with this description: a copy sign and
// "add to queue", or a no-entry sign and why not.
void t_DropTarget::Describe(IDataObject* data, uint32_t text_number) const {
  if (data == nullptr) return;
  const UINT format = RegisterClipboardFormatW(CFSTR_DROPDESCRIPTION);
  if (format == 0) return;
  mox::sys::t_GlobalMemory memory(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPDESCRIPTION)));
  if (!memory) return;
  if (auto* description = static_cast<DROPDESCRIPTION*>(GlobalLock(memory.Get()))) {
    description->type = accept ? DROPIMAGE_COPY : DROPIMAGE_NONE;
    const wchar_t* text = ResourceText(text_number);
    wcsncpy(description->szMessage, text != nullptr ? text : L"", MAX_PATH - 1);
    description->szMessage[MAX_PATH - 1] = L'\0';
    GlobalUnlock(memory.Get());
  }
  FORMATETC format_etc = GlobalFormat(static_cast<CLIPFORMAT>(format));
  STGMEDIUM medium = {};
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = memory.Get();
  // With success the data object owns the memory; otherwise it stays ours.
  if (SUCCEEDED(data->SetData(&format_etc, &medium, TRUE))) memory.Take();
}

HRESULT STDMETHODCALLTYPE t_DropTarget::DragOver(DWORD, POINTL point, DWORD* effect) {
  if (effect != nullptr) *effect = Effect();
  if (helper) {
    POINT where = {point.x, point.y};
    helper->DragOver(&where, Effect());
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE t_DropTarget::DragLeave() {
  if (helper) helper->DragLeave();
  return S_OK;
}

// The paths read as the drag entered are enqueued; the data object is not
// read again.
HRESULT STDMETHODCALLTYPE t_DropTarget::Drop(IDataObject* data, DWORD, POINTL point, DWORD* effect) {
  if (effect != nullptr) *effect = Effect();
  if (helper) {
    POINT where = {point.x, point.y};
    helper->Drop(data, &where, Effect());
  }
  if (!accept || g_application == nullptr) return S_OK;
  try {
    g_application->EnqueuePaths(paths);
  } catch (...) {
    MessageBeep(MB_ICONHAND);  // the queue keeps what was enqueued before
  }
  return S_OK;
}
