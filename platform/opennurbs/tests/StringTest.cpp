/*
 * Checks path splitting, wide-string formatting, UTF-8 conversion both ways, and UUID text
 * conversion and creation.
 */
#include <gtest/gtest.h>

#include "opennurbs/String.h"
#include "opennurbs/Uuid.h"

namespace {

TEST(wString, SplitPathTable) {
  struct Case {
    const wchar_t* path;
    const wchar_t *drive, *directory, *name, *extension;
  };
  const Case cases[] = {
      {L"C:\\Program Files\\Nubra\\Nubra4Rhino.rhp", L"C:", L"\\Program Files\\Nubra\\", L"Nubra4Rhino", L".rhp"},
      {L"/opt/host/plug.in.rhp", L"", L"/opt/host/", L"plug.in", L".rhp"},
      {L"d:name", L"d:", L"", L"name", L""},
      {L"folder\\.hidden", L"", L"folder\\", L".hidden", L""},
      {L"dir.d/file", L"", L"dir.d/", L"file", L""},
      {L"", L"", L"", L"", L""},
  };
  for (const Case& c : cases) {
    // Each output starts as "x", so the table proves SplitPath overwrites it, empty results
    // included.
    ON_wString drive = L"x", directory = L"x", name = L"x", extension = L"x";
    ON_wString::SplitPath(c.path, &drive, &directory, &name, &extension);
    EXPECT_EQ(drive, c.drive) << c.path;
    EXPECT_EQ(directory, c.directory) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
    EXPECT_EQ(extension, c.extension) << c.path;
  }
  // The call with every argument null only has to return.
  ON_wString::SplitPath(nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST(wString, FormatAndUtf8) {
  ON_wString s;
  // Inside the wide format, %ls takes a wide string and %s a narrow one.
  ASSERT_TRUE(s.Format(L"%ls=%d %.2f %s", L"\u70B9", 42, 1.5, "narrow"));
  EXPECT_EQ(s, L"\u70B9=42 1.50 narrow");
  ASSERT_TRUE(s.Format(L"%ls", std::wstring(5000, L'a').c_str()));  // past the first buffer
  EXPECT_EQ(s.Length(), 5000);
  EXPECT_EQ(ON_wString::FromUtf8("\xE6\xB8\xAC a \xF0\x9F\x98\x80"), L"\u6E2C a \U0001F600");
  EXPECT_EQ(ON_wString::FromUtf8("bad \xC0\xAF end"), L"bad \uFFFD\uFFFD end");
  EXPECT_EQ(ON_wString(L"\u6E2C\U0001F600").ToUtf8(), "\xE6\xB8\xAC\xF0\x9F\x98\x80");
}

TEST(Uuid, TextFormRoundTrips) {
  const ON_UUID id{0x0A1B2C3D, 0x4E5F, 0x6071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};
  ON_wString text;
  // The text form is upper-case and has no braces.
  EXPECT_STREQ(ON_UuidToString(id, text), L"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
  ON_UUID back;
  // Parsing accepts lower-case hex inside braces.
  ASSERT_TRUE(ON_UuidFromString(L"{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}", &back));
  EXPECT_EQ(back, id);
  // One digit short, or a wrong separator, is refused.
  EXPECT_FALSE(ON_UuidFromString(L"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F", &back));
  EXPECT_FALSE(ON_UuidFromString(L"0A1B2C3D+4E5F-6071-8293-A4B5C6D7E8F9", &back));
  const ON_UUID a = ON_CreateUuid(), b = ON_CreateUuid();
  EXPECT_NE(a, b);
  // The top four bits of Data3 hold the version, and created UUIDs are version 4, the random kind.
  EXPECT_EQ(a.Data3 >> 12, 4);
}

}  // namespace
