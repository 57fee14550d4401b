// The shared containers: horizontal strip layout and separators, the options
// row's page switch and height animation, the control panel frame and the
// editor panel's header layout.
#include "PanelTestSupport.h"

#include "panels/ControlPanelStyle.h"
#include "panels/EditorPanel.h"
#include "panels/HorizontalStrip.h"
#include "panels/OptionsRow.h"

#include <gtest/gtest.h>

using namespace ui_panels;

namespace
{
struct ItemSpec
{
    int width;
    bool stretch, startsGroup;
    int section;
    bool joined;
};

struct StripCase
{
    const char* name;
    int stripWidth;
    std::vector<ItemSpec> items;
    std::vector<int> expectedX;
    std::vector<int> expectedWidth;
    std::vector<float> expectedSeparators;
};

std::unique_ptr<juce::Component> sized(int width)
{
    auto c = std::make_unique<juce::Component>();
    c->setSize(width, 10);
    return c;
}
} // namespace

TEST(HorizontalStrip, LaysOutSectionsGroupsAndSeparators)
{
    // Strip 600 x 40, padding 12, gap 16: content width 576.
    const StripCase cases[] = {
        // One centre group: centred (plus the offset of 0), no separators.
        { "one centre group", 600, { { 100, false, true, 1, false }, { 50, false, false, 1, false } }, { 217, 333 }, { 100, 50 }, {} },
        // Two centre groups: only the separator between them.
        { "two centre groups", 600, { { 100, false, true, 1, false }, { 100, false, true, 1, false } }, { 192, 308 }, { 100, 100 }, { 300.0f } },
        // Left and centre: two separators around the centre group.
        { "left and centre", 600, { { 100, false, true, 0, false }, { 100, false, true, 1, false } }, { 12, 308 }, { 100, 100 }, { 300.0f, 416.0f } },
        // Joined items have no gap between them.
        { "joined", 600, { { 100, false, true, 1, false }, { 60, false, false, 1, true } }, { 220, 320 }, { 100, 60 }, {} },
        // A component of width 0 is laid out 100 wide.
        { "width zero", 600, { { 0, false, true, 1, false } }, { 250 }, { 100 }, {} },
        // A stretch item takes what the centre leaves.
        { "stretch", 600, { { 100, false, true, 0, false }, { 10, true, true, 1, false } }, { 12, 128 }, { 100, 460 }, { 120.0f, 596.0f } },
        // Overflow without stretch items: one run centred on the content,
        // overflowing both sides, widths kept.
        { "overflow", 300, { { 200, false, true, 0, false }, { 200, false, true, 2, false } }, { -58, 158 }, { 200, 200 }, { 150.0f } },
    };

    for (const auto& c : cases)
    {
        HorizontalStrip strip;
        strip.setSize(c.stripWidth, 40);
        std::vector<juce::Component*> components;
        for (const auto& spec : c.items)
            components.push_back(strip.addItem(sized(spec.width), spec.stretch, spec.startsGroup, spec.section, spec.joined));
        for (std::size_t i = 0; i < components.size(); ++i)
        {
            EXPECT_EQ(components[i]->getX(), c.expectedX[i]) << c.name << " item " << i;
            EXPECT_EQ(components[i]->getWidth(), c.expectedWidth[i]) << c.name << " item " << i;
            EXPECT_EQ(components[i]->getHeight(), 40) << c.name;
        }
        EXPECT_EQ(strip.getSeparators(), c.expectedSeparators) << c.name;
    }
}

TEST(HorizontalStrip, CentreOffsetHiddenItemsAndStyleChanges)
{
    HorizontalStrip strip;
    auto* a = strip.addItem(sized(100), false, true, 1, false);
    auto* hidden = strip.addItem(sized(80), false, true, 1, false);
    hidden->setVisible(false);
    strip.layoutItems();
    EXPECT_EQ(a->getX(), 250);
    EXPECT_TRUE(strip.getSeparators().empty());

    strip.setCentreOffset(8);
    EXPECT_EQ(a->getX(), 258);

    auto style = strip.getStyle();
    style.paddingY = 5;
    strip.setStyle(style);
    EXPECT_EQ(a->getY(), 5);
    EXPECT_EQ(a->getHeight(), 30);
}

TEST(HorizontalStrip, PaintsSeparatorsOnlyWithAlpha)
{
    HorizontalStrip strip;
    auto style = strip.getStyle();
    style.fillAlpha = 0.0f;
    style.shadowAlpha = 0.0f;
    style.separatorAlpha = 0.0f;
    strip.setStyle(style);
    strip.addItem(sized(100), false, true, 0, false);
    strip.addItem(sized(100), false, true, 1, false);
    ASSERT_EQ(strip.getSeparators().size(), 2u);
    for (auto* c : strip.getChildren())
        c->setVisible(false);
    EXPECT_TRUE(panel_test::isBlank(widget_test::paintToImage(strip)));

    style.separatorAlpha = 1.0f;
    strip.setStyle(style);
    for (auto* c : strip.getChildren())
        c->setVisible(true);
    strip.layoutItems();
    for (auto* c : strip.getChildren())
        c->setVisible(false);
    const auto image = widget_test::paintToImage(strip);
    const int x = juce::roundToInt(strip.getSeparators()[0]);
    EXPECT_GT(image.getPixelAt(x, 20).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(x, 2).getAlpha(), 0); // the inset leaves the top free
}

TEST(OptionsRow, SwitchesPagesAndAnimatesItsHeight)
{
    OptionsRow row;
    row.setSize(400, 60);
    juce::Component tall, alsoTall, shortPage;
    row.addPage(&tall, [] { return 44; });
    row.addPage(&alsoTall, [] { return 44; });
    row.addPage(nullptr, [] { return 10; });
    row.addPage(&shortPage, [] { return 20; });
    EXPECT_EQ(row.getNumPages(), 3);
    EXPECT_FALSE(tall.isVisible());

    int calls = 0;
    row.onHeightChanged = [&] { ++calls; };

    row.setActivePage(7);
    row.setActivePage(-2);
    EXPECT_EQ(row.getActivePage(), -1);
    EXPECT_EQ(calls, 0);

    row.setActivePage(0);
    EXPECT_TRUE(tall.isVisible());
    EXPECT_EQ(tall.getBounds(), row.getLocalBounds());
    EXPECT_TRUE(row.isAnimating());
    std::vector<int> heights;
    for (int i = 0; i < 12; ++i)
    {
        row.advanceAnimation();
        heights.push_back(row.getCurrentHeight());
    }
    EXPECT_EQ(heights.back(), 44);
    EXPECT_FALSE(row.isAnimating());
    EXPECT_EQ(calls, 12);
    EXPECT_TRUE(std::is_sorted(heights.begin(), heights.end()));
    EXPECT_EQ(heights[5], 22); // smoothstep at p = 0.5 is halfway

    // Same index again: nothing.
    row.setActivePage(0);
    EXPECT_EQ(calls, 12);

    // Equal heights: one callback, no timer.
    row.setActivePage(1);
    EXPECT_FALSE(tall.isVisible());
    EXPECT_TRUE(alsoTall.isVisible());
    EXPECT_FALSE(row.isAnimating());
    EXPECT_EQ(calls, 13);

    // -1 animates down to 0.
    row.setActivePage(-1);
    EXPECT_FALSE(alsoTall.isVisible());
    EXPECT_TRUE(row.isAnimating());
    for (int i = 0; i < 12; ++i)
        row.advanceAnimation();
    EXPECT_EQ(row.getCurrentHeight(), 0);
    EXPECT_FALSE(row.isAnimating());
}

TEST(ControlPanelFrame, InvisibleWithZeroAlphasAndSquareAtTheBottom)
{
    juce::Image image(juce::Image::ARGB, 120, 80, true);
    {
        juce::Graphics g(image);
        ControlPanelStyle style;
        style.fillAlpha = 0.0f;
        style.borderAlpha = 0.0f;
        style.shadowAlpha = 0.0f;
        paintControlPanelFrame(g, 120, 80, style);
    }
    EXPECT_TRUE(panel_test::isBlank(image));

    juce::Image framed(juce::Image::ARGB, 120, 80, true);
    {
        juce::Graphics g(framed);
        ControlPanelStyle style;
        style.shadowAlpha = 0.0f;
        style.fillAlpha = 1.0f;
        paintControlPanelFrame(g, 120, 80, style);
    }
    EXPECT_EQ(framed.getPixelAt(0, 0).getAlpha(), 0);  // rounded top corner
    EXPECT_GT(framed.getPixelAt(0, 79).getAlpha(), 0); // square bottom corner
    EXPECT_GT(framed.getPixelAt(60, 40).getAlpha(), 0);
}

TEST(EditorPanel, PlacesActionsTitleItemsButtonsContentAndBody)
{
    EditorPanel panel;
    panel.setSize(300, 200);
    juce::Component t1, t2, b1, b2, a1, content, body;
    panel.setActionItems({ &a1 });
    panel.setTitleItems({ &t1, nullptr, &t2 });
    panel.setToolbarButtons({ &b1, &b2 });
    EXPECT_EQ(t1.getParentComponent(), &panel);

    // Title row: P = 6, width 288; the action block (24) sits at the right and
    // the row loses it plus the 8 px gap: 256 left, the two items (52) centred.
    EXPECT_EQ(a1.getBounds(), juce::Rectangle<int>(270, 0, 24, 24));
    EXPECT_EQ(t1.getBounds(), juce::Rectangle<int>(6 + 102, 0, 24, 24));
    EXPECT_EQ(t2.getBounds(), juce::Rectangle<int>(6 + 130, 0, 24, 24));

    // Toolbar without content: buttons centred (block 50) at y 26 + 2.
    EXPECT_EQ(b1.getBounds(), juce::Rectangle<int>(6 + 119, 28, 24, 24));
    EXPECT_EQ(b2.getBounds(), juce::Rectangle<int>(6 + 145, 28, 24, 24));

    // With content: buttons at the right end, the content beside them.
    panel.setToolbarContent(&content);
    panel.setBody(&body);
    EXPECT_EQ(b1.getBounds(), juce::Rectangle<int>(244, 28, 24, 24));
    EXPECT_EQ(b2.getBounds(), juce::Rectangle<int>(270, 28, 24, 24));
    EXPECT_EQ(content.getBounds(), juce::Rectangle<int>(6, 26, 230, 28));
    EXPECT_EQ(body.getBounds(), juce::Rectangle<int>(6, 54, 288, 146));

    juce::Component other;
    panel.setToolbarContent(&other);
    EXPECT_EQ(content.getParentComponent(), nullptr);
    EXPECT_EQ(other.getParentComponent(), &panel);
}
