// SPDX-License-Identifier: GPL-2.0-or-later
// Resolving AviSynth's C interface by name, on every system.
#include "tools/toolset/avs_library.h"

namespace mox::toolset::avs {

t_Library::~t_Library() { Close(); }

t_Library& t_Library::operator=(t_Library&& other) noexcept {
  // Without this test, self-assignment would close the library and then keep its dead handle.
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

namespace {

// Stores the address as the field's own function type, deduced from the field. Only the first
// absent name is kept, for the message.
template <typename F>
bool Resolve(void* address, F& function, const char* name, std::string& missing) {
  function = reinterpret_cast<F>(address);
  if (!function && missing.empty()) missing = name;
  return function != nullptr;
}

}  // namespace

bool t_Library::Load(t_Api& api, std::string& error) {
  // A second Load reuses the library already open.
  if (!handle_ && !Open(error)) return false;
  std::string missing;
// The field name yields the exported one: get_audio is looked up as "avs_get_audio". Fields must
// therefore be spelled as the library spells its functions.
#define KE_AVS_RESOLVE(field) Resolve(Symbol("avs_" #field), api.field, "avs_" #field, missing)
  KE_AVS_RESOLVE(create_script_environment);
  KE_AVS_RESOLVE(delete_script_environment);
  KE_AVS_RESOLVE(get_error);
  KE_AVS_RESOLVE(check_version);
  KE_AVS_RESOLVE(invoke);
  KE_AVS_RESOLVE(release_value);
  KE_AVS_RESOLVE(take_clip);
  KE_AVS_RESOLVE(release_clip);
  KE_AVS_RESOLVE(clip_get_error);
  KE_AVS_RESOLVE(get_video_info);
  KE_AVS_RESOLVE(get_frame);
  KE_AVS_RESOLVE(release_video_frame);
  KE_AVS_RESOLVE(get_pitch_p);
  KE_AVS_RESOLVE(get_row_size_p);
  KE_AVS_RESOLVE(get_height_p);
  KE_AVS_RESOLVE(get_read_ptr_p);
  KE_AVS_RESOLVE(get_audio);
#undef KE_AVS_RESOLVE
  // Checked once after all lookups, so on failure the table may be partly filled and must not be
  // used; the library stays loaded until the object goes.
  if (!missing.empty()) {
    error = std::string("AviSynth is too old: ") + Name() + " has no " + missing +
            " (AviSynth 2.6 or AviSynth+ is needed)";
    return false;
  }
  return true;
}

}  // namespace mox::toolset::avs
