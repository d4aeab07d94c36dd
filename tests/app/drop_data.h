// SPDX-License-Identifier: GPL-2.0-or-later
// A drag and drop as OLE drives a drop target: a data object of the test's
// own that carries a shell file list (or other data) and keeps the drop
// description the target gives it, and a whole drag over the target.
#pragma once
#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

namespace ke_test {

class t_TestData final : public IDataObject {
 public:
  // A shell file list of `paths`; with `files` false, text instead.
  explicit t_TestData(std::vector<std::wstring> paths, bool files = true) : paths_(std::move(paths)), files_(files) {}

  int descriptions = 0;
  DWORD image = 0xFFFF;
  std::wstring message;
  std::wstring insert;
  size_t description_size = 0;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDataObject)) {
      *object = this;
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }  // lives on the test's stack

  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    return files_ && format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
    std::wstring names;
    for (const std::wstring& path : paths_) names += path + L'\0';
    names += L'\0';
    const size_t bytes = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(drop + 1, names.data(), names.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = memory;
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override {
    if (format->cfFormat != RegisterClipboardFormatW(CFSTR_DROPDESCRIPTION) || medium->tymed != TYMED_HGLOBAL)
      return E_NOTIMPL;
    ++descriptions;
    description_size = GlobalSize(medium->hGlobal);
    const auto* description = static_cast<const DROPDESCRIPTION*>(GlobalLock(medium->hGlobal));
    image = static_cast<DWORD>(description->type);
    message = description->szMessage;
    insert = description->szInsert;
    GlobalUnlock(medium->hGlobal);
    if (release) ReleaseStgMedium(medium);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    out->ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC** out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** out) override {
    *out = nullptr;
    return OLE_E_ADVISENOTSUPPORTED;
  }

 private:
  std::vector<std::wstring> paths_;
  bool files_;
};

// The effects the target reports in the three calls that report one.
struct t_Effects {
  DWORD enter = 0xFF, over = 0xFF, drop = 0xFF;
};

inline constexpr DWORD kAnyEffect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;

// A whole drag: enter, move over, drop.
inline t_Effects DragAndDrop(IDropTarget& target, IDataObject& data, bool drop = true) {
  t_Effects effects;
  POINTL point = {10, 10};
  effects.enter = kAnyEffect;
  target.DragEnter(&data, MK_LBUTTON, point, &effects.enter);
  effects.over = kAnyEffect;
  target.DragOver(MK_LBUTTON, point, &effects.over);
  if (drop) {
    effects.drop = kAnyEffect;
    target.Drop(&data, 0, point, &effects.drop);
  } else {
    target.DragLeave();
  }
  return effects;
}

}  // namespace ke_test
