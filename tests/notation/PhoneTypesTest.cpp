// The phone-type table: a row for every type, found by its number.
#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>

#include "files/Cp932.h"
#include "notation/PhoneTypes.h"

TEST(PhoneTypes, LabelsAreTheTypeLinesAsTheDisplayShowsThem) {
  const char* const labels[] = {"タイプ：ドレミ", "タイプ：P206", "タイプ：P207", "タイプ：T"};
  // Guards labels[type] below: a phone type added without a label fails here instead of reading
  // past the array.
  ASSERT_EQ(std::size(labels), std::size_t(notation::PhoneTypeCount())) << "a label per type";
  for (int type = 0; type < notation::PhoneTypeCount(); ++type) {
    const notation::PhoneTypeInfo* row = notation::FindPhoneType(type);
    ASSERT_NE(row, nullptr) << type;
    // Labels are held as CP932 bytes, so they are converted to UTF-8 to compare with this source's
    // literals.
    EXPECT_EQ(cp932::ToUtf8(row->label), labels[type]) << type;
  }
  // Numbers just outside 0 to PhoneTypeCount()-1 find no row, so the table covers exactly that
  // range.
  EXPECT_EQ(notation::FindPhoneType(notation::PhoneTypeCount()), nullptr);
  EXPECT_EQ(notation::FindPhoneType(-1), nullptr);
}
