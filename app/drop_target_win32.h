// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's OLE drop target: files and folders dragged from the
// shell are enqueued like sources from "Add video...". As a drag enters, the
// paths are read and the drop decided once; the shell's drag image tells the
// user "add to queue" or why not. The application object owns the target:
// its reference count never deletes it.
#pragma once
#include <windows.h>
#include <ole2.h>
#include <shobjidl.h>

#include <string>
#include <vector>

#include "sys/com_ptr_win32.h"

class t_DropTarget final : public IDropTarget {
 public:
  // Creates the shell's drag-image helper; without it drags show no image.
  t_DropTarget();
  t_DropTarget(const t_DropTarget&) = delete;
  t_DropTarget& operator=(const t_DropTarget&) = delete;
  virtual ~t_DropTarget() = default;

  // Drops reach `window` from here until Revoke.
  void Register(HWND window);
  void Revoke();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragLeave() override;
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;

  bool HasHelper() const { return static_cast<bool>(helper); }

  // The drag in progress: its file paths in the data object's order, and
  // whether they will be enqueued on the drop.
  std::vector<std::wstring> paths;
  bool accept = false;

 private:
  void Enter(IDataObject* data);
  void Describe(IDataObject* data, uint32_t text_number) const;
  DWORD Effect() const { return accept ? DROPEFFECT_COPY : DROPEFFECT_NONE; }

  LONG reference_count = 1;
  mox::sys::t_ComPtr<IDropTargetHelper> helper;
  HWND window_ = nullptr;
  bool registered_ = false;
};
