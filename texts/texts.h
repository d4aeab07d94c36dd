// The program's localised texts (string ids 103 to 146), in English and
// Russian. The texts live as long as the process and must not be written.
#pragma once
#include <cstdint>

enum class t_Language { English, Russian };

// The text of `id` in the user's interface language; null for a missing id.
const wchar_t* ResourceText(uint32_t id);

// The text of `id` in the given language; null for a missing id.
const wchar_t* ResourceTextIn(uint32_t id, t_Language language);

// POSIX: Russian when the first of LC_ALL, LC_MESSAGES and LANG that is set
// and not empty names Russian ("ru", "ru_RU.UTF-8", ...), else English.
// Windows: the system's choice of resource language, which this reports.
t_Language UserLanguage();

// Text ids the engine uses.
namespace text_id {
inline constexpr uint32_t kStatePending = 111;  // + the task state number
inline constexpr uint32_t kPreparing = 128;
inline constexpr uint32_t kCreatingScriptWrapper = 129;
inline constexpr uint32_t kEncodingVideo = 130;
inline constexpr uint32_t kPass = 131;
inline constexpr uint32_t kEncodingAudio = 132;
inline constexpr uint32_t kMuxing = 133;
inline constexpr uint32_t kWaitingForOtherEncoder = 143;
inline constexpr uint32_t kNoteLabel = 144;
inline constexpr uint32_t kSoundLeftOut = 145;
inline constexpr uint32_t kClipEndedEarly = 146;  // %1 frames encoded, %2 promised
}  // namespace text_id
