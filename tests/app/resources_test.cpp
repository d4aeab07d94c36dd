// SPDX-License-Identifier: GPL-2.0-or-later
// The window program's binary resources, as the program finds them in its
// own module: the icon's sizes, the thumbnail strips, the sound's format, the
// manifest and the version.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/resource_ids.h"

namespace {

// A borrowed view of bytes inside the loaded module, so nothing here is freed. The default, null
// with size 0, is also the answer for a missing resource, which is why the tests assert a size or
// a pointer before reading.
struct t_Bytes {
  const uint8_t* data = nullptr;
  DWORD size = 0;
};

// Looks in the running program's own module, so it sees what was linked into this executable. The
// pointer stays valid as long as the module is loaded.
t_Bytes Resource(const wchar_t* type, int id) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), type);
  if (info == nullptr) return {};
  return {static_cast<const uint8_t*>(LockResource(LoadResource(module, info))), SizeofResource(module, info)};
}

// Copies the value out because fields in a resource may lie at unaligned offsets. It checks no
// bounds: the caller must know that sizeof(T) bytes follow.
template <typename T>
T Read(const uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

TEST(Resources, TheIconHoldsEightSizesIn32BitColour) {
  const t_Bytes group = Resource(RT_GROUP_ICON, IDI_PROGRAM);
  ASSERT_GE(group.size, 6u);
  const uint16_t count = Read<uint16_t>(group.data + 4);
  ASSERT_EQ(count, 8);
  // A 6-byte header is followed by 14 bytes per image, so eight images need 6 + 112 = 118 bytes.
  ASSERT_GE(group.size, 6u + 14u * count);
  const int sizes[] = {16, 20, 24, 32, 48, 64, 128, 256};
  for (int i = 0; i < count; ++i) {
    const uint8_t* entry = group.data + 6 + 14 * i;
    // The width is stored in one byte, so 256 is written as 0. The entries must also stand in
    // ascending order to match the table.
    EXPECT_EQ(entry[0] == 0 ? 256 : entry[0], sizes[i]);
    EXPECT_EQ(Read<uint16_t>(entry + 6), 32) << sizes[i];  // bits per pixel
  }
  // The group only describes the images; loading some of them shows that the system can find and
  // decode them.
  for (int size : {16, 32, 256}) {
    HICON icon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_PROGRAM), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    EXPECT_NE(icon, nullptr) << size;
    if (icon) DestroyIcon(icon);
  }
}

TEST(Resources, ThumbnailStripsAreTwoSquaresWithAlpha) {
  const int sizes[][2] = {{IDB_THUMB_16, 16}, {IDB_THUMB_20, 20}, {IDB_THUMB_24, 24}};
  for (const auto& [id, size] : sizes) {
    const t_Bytes bitmap = Resource(RT_BITMAP, id);
    ASSERT_GE(bitmap.size, sizeof(BITMAPINFOHEADER)) << id;
    const auto header = Read<BITMAPINFOHEADER>(bitmap.data);
    EXPECT_EQ(header.biWidth, 2 * size) << id;
    // A negative height marks rows stored top-down, so either row order passes.
    EXPECT_EQ(std::abs(header.biHeight), size) << id;
    EXPECT_EQ(header.biBitCount, 32) << id;
    // Some pixels are see-through and some are not: the alpha is real.
    const uint8_t* pixels = bitmap.data + header.biSize;
    bool clear = false, solid = false;
    // Each pixel takes four bytes with alpha last; the 16-pixel strip has 2 * 16 * 16 = 512
    // pixels.
    for (int i = 0; i < 2 * size * size; ++i) {
      clear |= pixels[4 * i + 3] == 0;
      solid |= pixels[4 * i + 3] == 255;
    }
    EXPECT_TRUE(clear && solid) << id;
  }
}

TEST(Resources, TheSoundIsMono48kHz24BitPcmOfAbout1point8Seconds) {
  const t_Bytes wave = Resource(L"WAVE", IDR_DONE_SOUND);
  ASSERT_GE(wave.size, 44u);
  EXPECT_EQ(std::memcmp(wave.data, "RIFF", 4), 0);
  EXPECT_EQ(std::memcmp(wave.data + 8, "WAVEfmt ", 8), 0);
  EXPECT_EQ(Read<uint16_t>(wave.data + 20), 1);         // plain PCM
  EXPECT_EQ(Read<uint16_t>(wave.data + 22), 1);         // channels
  EXPECT_EQ(Read<uint32_t>(wave.data + 24), 48000u);    // samples per second
  EXPECT_EQ(Read<uint16_t>(wave.data + 34), 24);        // bits per sample
  const uint32_t fmt_size = Read<uint32_t>(wave.data + 16);
  // The format chunk's body starts at byte 20, so with a size of 16 the next chunk is at byte 36.
  // The sound data must follow directly, with no other chunk between.
  const uint8_t* data = wave.data + 20 + fmt_size;
  ASSERT_EQ(std::memcmp(data, "data", 4), 0);
  // A mono 24-bit sample takes 3 bytes, so a second is 144000 bytes and 1.8 seconds is 259200.
  const double seconds = Read<uint32_t>(data + 4) / (48000.0 * 3);
  EXPECT_NEAR(seconds, 1.8, 0.05);
}

TEST(Resources, ManifestAsksForCommonControls6AsInvokerAndDpiAwareness) {
  const t_Bytes manifest = Resource(MAKEINTRESOURCEW(24), 1);
  ASSERT_NE(manifest.data, nullptr);
  // The size is passed because resource text need not end in a zero.
  const std::string text(reinterpret_cast<const char*>(manifest.data), manifest.size);
  for (const char* part : {"Microsoft.Windows.Common-Controls", "version=\"6.0.0.0\"", "level=\"asInvoker\"",
                           "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
}

TEST(Resources, TheVersionNamesTheProgram) {
  const t_Bytes version = Resource(RT_VERSION, 1);
  ASSERT_NE(version.data, nullptr);
  std::string copy(reinterpret_cast<const char*>(version.data), version.size);  // VerQueryValue may write
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The returned pointers point into the copy, so it must outlive every use of them.
  ASSERT_TRUE(VerQueryValueW(copy.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // MAKELONG takes the low word first: (0, 1) is 1.0 and (0, 2) below is 2.0, together version
  // 1.0.2.0.
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 1));
  EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, 2));
  wchar_t* name = nullptr;
  ASSERT_TRUE(VerQueryValueW(copy.data(), L"\\StringFileInfo\\040904B0\\ProductName", reinterpret_cast<void**>(&name),
                             &length));
  EXPECT_EQ(std::wstring(name), L"Kivra Encoder");
}

}  // namespace
