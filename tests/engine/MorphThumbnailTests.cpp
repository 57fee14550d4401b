/*
 * Checks the five-row morph thumbnail: LaneMixer::renderThumbnail fills one normalised row of
 * samples per morph position, and the free functions renderThumbnailScanRow and
 * normalizeThumbnailRow are tested on their own. Cases cover harmonic, equation and spline lanes,
 * scan and series mixing, and inputs that make rendering fail.
 */
#include "ContentTestSupport.h"
#include "engine/LaneMixer.h"
#include "engine/MorphThumbnail.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dsp_core;
using content_test::keepLanes;
using ContentType = LaneMixer::ContentType;

namespace
{
// One morph position per row, from the start to the end of the morph in quarters.
const float positions[thumbnailRowCount] = { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };

// Abscissa of column k: 0 maps to −1, 127 to 1 and 64 to about 0.0079.
double thumbX(int k)
{
    return (k / 127.0) * 2.0 - 1.0;
}

// Largest absolute value in a row, which should be 1 after normalisation.
float peakOf(const float* row)
{
    float peak = 0.0f;
    for (int k = 0; k < thumbnailRowSize; ++k)
        peak = std::max(peak, std::abs(row[k]));
    return peak;
}

} // namespace

TEST(MorphThumbnail, HarmonicLanesDifferOnlyThroughTheBlend)
{
    LaneMixer mixer;
    // Prefilled with 9 so that any value the render leaves unwritten shows up.
    std::vector<float> out(thumbnailValueCount, 9.0f);
    ASSERT_TRUE(mixer.renderThumbnail(out.data(), positions));
    for (int k = 0; k < thumbnailRowSize; ++k)
        EXPECT_NEAR(out[(size_t) k], thumbX(k), 1e-6) << "morph 0: only H1 is heard";
    for (int r = 0; r < thumbnailRowCount; ++r)
    {
        const float* row = out.data() + r * thumbnailRowSize;
        EXPECT_FLOAT_EQ(peakOf(row), 1.0f) << r;
        for (int k = 0; k < thumbnailRowSize; ++k)
            EXPECT_NEAR(row[k], -row[thumbnailRowSize - 1 - k], 1e-6) << "odd harmonics stay odd";
    }
    // Column 40 of the last row differs from the first row by more than 0.01, so the morph really
    // changes the shape.
    EXPECT_GT(std::abs(out[4 * thumbnailRowSize + 40] - out[(size_t) 40]), 0.01f);

    // Silent lanes leave a zero row and still succeed.
    for (int i = 0; i < mixer.getNumLanes(); ++i)
    {
        mixer.setLaneAmplitude(i, 0.0);
        mixer.setLaneBlendDepth(i, 0.0);
    }
    ASSERT_TRUE(mixer.renderThumbnail(out.data(), positions));
    // Every value comes back 0, overwriting the rows rendered before.
    EXPECT_EQ(out, std::vector<float>(thumbnailValueCount, 0.0f));
}

TEST(MorphThumbnail, ProceduralLanesFollowTheMorph)
{
    LaneMixer mixer;
    keepLanes(mixer, 2);
    mixer.setMixerMode(LaneMixer::MixerMode::Scan);
    auto& eq = mixer.getLane(0);
    eq.contentType = ContentType::Equation;
    eq.equationText = "x + m";
    mixer.setLaneCurve(0, std::vector<double>(transferTableSize, 0.0));
    auto& spl = mixer.getLane(1);
    spl.contentType = ContentType::Spline;
    spl.splineAnchors = { { -1.0, 0.0 }, { 1.0, 0.0 } };
    spl.splineAnchors[1].homeX = 1.0;
    spl.splineAnchors[1].gesture = { { 0.0, 0.0 }, { 0.0, 1.0 } };
    mixer.setLaneCurve(1, std::vector<double>(transferTableSize, 0.0));

    std::vector<float> out(thumbnailValueCount);
    ASSERT_TRUE(mixer.renderThumbnail(out.data(), positions));
    // Row 0: scan at lane 0 with m = 0, the normalised x.
    EXPECT_NEAR(out[0], -1.0f, 1e-6);
    EXPECT_NEAR(out[127], 1.0f, 1e-6);
    // Row 2: half of (x + 0.5)/1.5 and half of the spline rising to 0.5, normalised.
    const float* mid = out.data() + 2 * thumbnailRowSize;
    EXPECT_FLOAT_EQ(peakOf(mid), 1.0f);
    EXPECT_NEAR(mid[127], 1.0f, 1e-6);
    // Row 4: only the spline, which rises from 0 to 1.
    const float* last = out.data() + 4 * thumbnailRowSize;
    EXPECT_NEAR(last[0], 0.0f, 1e-6);
    EXPECT_NEAR(last[127], 1.0f, 1e-6);
    EXPECT_GT(last[64], 0.3f);

    // An equation that does not compile plays the lane's own curve.
    eq.equationText = "x +";
    // A constant −0.5 curve normalises to −1 in every column, since the row is scaled by its peak
    // of 0.5.
    mixer.setLaneCurve(0, std::vector<double>(transferTableSize, -0.5));
    ASSERT_TRUE(mixer.renderThumbnail(out.data(), positions));
    for (int k = 0; k < thumbnailRowSize; ++k)
        ASSERT_EQ(out[(size_t) k], -1.0f);
}

TEST(MorphThumbnail, SeriesAndFailures)
{
    LaneMixer mixer;
    keepLanes(mixer, 1);
    mixer.setMixerMode(LaneMixer::MixerMode::Series);
    mixer.setLaneAmplitude(0, 0.5); // drive 1: the lane read at x
    std::vector<float> out(thumbnailValueCount);
    ASSERT_TRUE(mixer.renderThumbnail(out.data(), positions));
    for (int k = 0; k < thumbnailRowSize; ++k)
        EXPECT_NEAR(out[(size_t) k], thumbX(k), 1e-6);

    // A null output or a null position array makes the render return false.
    EXPECT_FALSE(mixer.renderThumbnail(nullptr, positions));
    EXPECT_FALSE(mixer.renderThumbnail(out.data(), nullptr));

    auto curve = mixer.getLane(0).curve;
    // NaN values in the lane's curve also make the render fail instead of producing a row.
    std::fill(curve.begin() + 8000, curve.begin() + 8500, std::nan(""));
    mixer.setLaneCurve(0, curve);
    EXPECT_FALSE(mixer.renderThumbnail(out.data(), positions));
}

TEST(MorphThumbnail, ScanRowAndNormalisation)
{
    float row[thumbnailRowSize];
    std::fill(std::begin(row), std::end(row), 5.0f);
    // With no curves the row is overwritten with zeros; the 5s put in before would show otherwise.
    renderThumbnailScanRow({}, 0.5, row);
    for (float v : row)
        EXPECT_EQ(v, 0.0f);

    const std::vector<double> a(transferTableSize, 0.2), b(transferTableSize, -0.6), empty;
    // At scan 0.25 over three curves, the expected value is an even mix of the first two: 0.5 ×
    // 0.2 + 0.5 × −0.6 = −0.2; at 1.0 the position reaches the empty third curve and gives 0.
    renderThumbnailScanRow({ &a, &b, &empty }, 0.25, row);
    EXPECT_FLOAT_EQ(row[10], (float) (0.5 * 0.2 + 0.5 * -0.6));
    renderThumbnailScanRow({ &a, &b, &empty }, 1.0, row);
    EXPECT_EQ(row[10], 0.0f);

    float tiny[3] = { 1e-13f, -5e-13f, 0.0f };
    // A row whose peak is only 5e-13 is left as it is instead of being scaled up to 1.
    normalizeThumbnailRow(tiny, 3);
    EXPECT_EQ(tiny[1], -5e-13f);
    float scaled[3] = { 0.25f, -0.5f, 0.1f };
    // Here the peak of 0.5 scales everything by 2: 0.25 becomes 0.5 and −0.5 becomes −1.
    normalizeThumbnailRow(scaled, 3);
    EXPECT_FLOAT_EQ(scaled[0], 0.5f);
    EXPECT_FLOAT_EQ(scaled[1], -1.0f);
}
