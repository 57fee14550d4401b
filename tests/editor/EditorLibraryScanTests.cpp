// The window's preset library scanning in the background when the window
// closes: the close never waits for a read that may not return.
#include "EditorTestSupport.h"

#include "browser/LocalBrowserSource.h"
#include "tests/browser/LibraryScanTestSupport.h"

#include <gtest/gtest.h>

using namespace editor_test;

TEST(EditorLibraryScan, ClosingTheWindowDuringASlowReadDoesNotWaitForIt)
{
    EditorRig rig;
    saveFullPatch(*rig.processor, "Fresh Patch");
    auto& editor = rig.open();
    auto* library = editor.getPresetLibrary();
    ASSERT_NE(library, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return ! library->isScanning(); }, 60000));
    auto gate = std::make_shared<browser_test::ReadGate>();
    library->metadataReader = browser_test::gatedReader(gate);
    gate->hold();
    library->reindex();
    ASSERT_TRUE(gate->waitUntilHeld());

    rig.editor.reset();
    // Closed while the worker is still inside the read it was held in.
    EXPECT_GE(gate->readsInside(), 1);
    EXPECT_FALSE(gate->gaveUp);

    gate->release();
    EXPECT_TRUE(pumpUntil([&] { return gate.use_count() == 1; })) << "the worker still holds its reader";
    EXPECT_FALSE(gate->gaveUp);
}
