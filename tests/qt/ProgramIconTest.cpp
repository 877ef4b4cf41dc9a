// The program icon: every stored image is a PNG of the size it is listed
// with, smallest first, and all of them reach the Qt icon.
#include "gui/qt/ProgramIcon.h"
#include "resources/ProgramIcon.h"
#include "resources/ResourceIds.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(ProgramIcon, EveryImageIsAPngOfItsListedSizeSmallestFirst)
{
    const auto images = resources::FindIcon(IDR_MAINFRAME);
    ASSERT_FALSE(images.empty());
    int previous = 0;
    for (const resources::CIconImage &image : images) {
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(image.png, static_cast<int>(image.length), "PNG")) << image.size;
        EXPECT_EQ(decoded.width(), image.size);
        EXPECT_EQ(decoded.height(), image.size);
        EXPECT_GT(image.size, previous);
        previous = image.size;
    }
}

TEST(ProgramIcon, TheQtIconHasEveryStoredSize)
{
    const QIcon icon = LoadProgramIcon();
    QList<int> sizes;
    for (const QSize &size : icon.availableSizes())
        sizes.append(size.width());
    std::sort(sizes.begin(), sizes.end());
    QList<int> stored;
    for (const resources::CIconImage &image : resources::FindIcon(IDR_MAINFRAME))
        stored.append(image.size);
    EXPECT_EQ(sizes, stored);
}

TEST(ProgramIcon, OtherNumbersHaveNoIcon)
{
    EXPECT_TRUE(resources::FindIcon(IDR_MAINFRAME + 1).empty());
}

} // namespace
