/*
 * Builds a typeface around embedded font data: characters the embedded font maps are drawn by it,
 * and every other printable character goes to a system typeface chosen through fontconfig. A
 * private FreeType face opened on the same data answers which characters the embedded font has.
 * Text is split into runs by the typeface that draws each character, and glyph numbers stay
 * character codes, so outlines and edge tables are routed by character alone. SystemFaces caches
 * sources per character, the character sets of typefaces found so far and the loaded faces, all
 * under one process-wide lock. A background thread looks up representative characters of common
 * scripts ahead of time; a paint needing the script that thread is busy with waits for it, and any
 * other unknown character is queried on the painting thread.
 */
#include "widgets/FallbackTypeface.h"
#include "widgets/FallbackTypefaceFaces.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <atomic>
#include <bitset>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>
#include <memory>
#include <unordered_map>

namespace ui_core
{
namespace
{
// One lock for FreeType, fontconfig and the caches: typefaces may be asked
// from any thread that paints.
juce::CriticalSection& typefaceLock()
{
    // A function-local static, built on first use by whichever thread gets there first, before any
    // cache needs it.
    static juce::CriticalSection lock;
    return lock;
}

// Made after JUCE's own typeface list (the first typeface made before the
// look-ups start creates it), so JUCE's shutdown deletes it first: the look-ups
// ahead of time end before the typefaces and FreeType they load with are
// released, as a thread still loading a face after that would read freed memory.
struct WarmUpStopper : private juce::DeletedAtShutdown
{
    // stopWarmUp sets the stop flag, so the thread ends after the character under way, and then
    // joins it.
    ~WarmUpStopper() override { fallback::SystemFaces::shared().stopWarmUp(); }
};

using fallback::Source;

// querySource accepts a file without these extensions only when fontconfig points at its first
// face, since makeFace builds the typeface from the whole file's data.
bool listedByJuce(const juce::String& file)
{
    return juce::File(file).hasFileExtension("ttf;otf");
}

// The face is made from the file itself (a collection, ".ttc", from its first
// face, which the query made sure has the character), never through juce::Font:
// the warm-up runs off the message thread, and a font's typeface lookup reads the
// look-and-feel hook that the message thread sets whenever it makes a look and feel.
juce::Typeface::Ptr makeFace(const Source& source)
{
    // An unreadable file gives a null face; SystemFaces::faceFor caches that null, so the file is
    // not read again and the character falls back to the embedded typeface.
    juce::MemoryBlock data;
    if (!juce::File(source.file).loadFileAsData(data))
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
}

// The first scalable outline typeface fontconfig ranks for the character
// that JUCE can load, and a copy of the characters it covers.
Source querySource(juce::juce_wchar c, FcCharSet** covers)
{
    Source source;
    // The pattern asks for a scalable font containing c; the two substitution calls add configured
    // and default properties so FcFontSort ranks candidates as ordinary matching would.
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, FcChar32(c));
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // With trim off, FcFontSort returns every font ranked, so unsuitable candidates can be skipped
    // and a later one still found.
    if (FcFontSet* sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result))
    {
        // Accepting a candidate fills in the family, which ends the loop at the first one
        // accepted.
        for (int i = 0; i < sorted->nfont && source.family.isEmpty(); ++i)
        {
            FcPattern* candidate = sorted->fonts[i];
            FcCharSet* has = nullptr;
            FcBool colour = FcFalse, scalable = FcFalse;
            FcChar8* name = nullptr;
            FcChar8* file = nullptr;
            int index = 0;
            // Ranking does not promise coverage, so each candidate's own character set is checked
            // for c.
            if (FcPatternGetCharSet(candidate, FC_CHARSET, 0, &has) != FcResultMatch || !FcCharSetHasChar(has, FcChar32(c)))
                continue;
            FcPatternGetBool(candidate, FC_SCALABLE, 0, &scalable);
            FcPatternGetBool(candidate, FC_COLOR, 0, &colour);
            FcPatternGetInteger(candidate, FC_INDEX, 0, &index);
            // Colour bitmap faces have no outlines to draw.
            if (!scalable || colour || FcPatternGetString(candidate, FC_FILE, 0, &file) != FcResultMatch
                || FcPatternGetString(candidate, FC_FAMILY, 0, &name) != FcResultMatch)
                continue;
            const auto path = juce::String::fromUTF8(reinterpret_cast<const char*>(file));
            // Example: a collection whose matching face has index 2 is skipped, one whose index is
            // 0 is kept.
            if (!listedByJuce(path) && index != 0)
                continue;
            // The set is copied because has belongs to the candidate pattern, which
            // FcFontSetDestroy frees; the copy ends up in coverage and SystemFaces' destructor
            // destroys it.
            source = { juce::String::fromUTF8(reinterpret_cast<const char*>(name)), path };
            *covers = FcCharSetCopy(has);
        }
        FcFontSetDestroy(sorted);
    }
    FcCharSetDestroy(wanted);
    FcPatternDestroy(pattern);
    // With no acceptable candidate the Source is empty and *covers stays as the caller set it,
    // null, so nothing joins coverage.
    return source;
}

class FallbackTypeface final : public juce::Typeface
{
public:
    // FreeType only answers which characters the data maps; drawing stays with primary. If
    // FreeType cannot start or open the data, face stays null, covers() is false for every
    // character, and all printable text goes to system typefaces.
    FallbackTypeface(juce::Typeface::Ptr own, const void* data, size_t size)
        : juce::Typeface(own->getName(), own->getStyle()), primary(std::move(own))
    {
        // The embedded font data lives as long as the program.
        const juce::ScopedLock lock(typefaceLock());
        if (FT_Init_FreeType(&library) == 0
            && FT_New_Memory_Face(library, static_cast<const FT_Byte*>(data), FT_Long(size), 0, &face) != 0)
            face = nullptr;
        // ASCII answers sit in a bitset so covers() needs no lock for them.
        for (juce::juce_wchar c = 0; c < 128; ++c)
            asciiCovered[size_t(c)] = face != nullptr && FT_Get_Char_Index(face, FT_ULong(c)) != 0;
    }

    // Released under the lock covers() takes, so no other thread is querying face meanwhile.
    ~FallbackTypeface() override
    {
        const juce::ScopedLock lock(typefaceLock());
        if (face != nullptr)
            FT_Done_Face(face);
        if (library != nullptr)
            FT_Done_FreeType(library);
    }

    // Metrics always come from the embedded typeface, so line height and baseline do not shift
    // when a run is drawn by a system typeface.
    float getAscent() const override { return primary->getAscent(); }
    float getDescent() const override { return primary->getDescent(); }
    float getHeightToPointsFactor() const override { return primary->getHeightToPointsFactor(); }
    bool isHinted() const override { return primary->isHinted(); }

    // Fully covered text is measured by the embedded typeface alone; otherwise run widths are
    // summed, each measured by the typeface drawing it.
    float getStringWidth(const juce::String& text) override
    {
        if (coversAll(text))
            return primary->getStringWidth(text);
        float width = 0.0f;
        forEachRun(text, [&](const juce::String& run, juce::Typeface* by) {
            if (by != nullptr)
                width += by->getStringWidth(run);
        });
        return width;
    }

    void getGlyphPositions(const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override
    {
        if (coversAll(text))
        {
            primary->getGlyphPositions(text, glyphs, xOffsets);
            return;
        }
        // xOffsets holds one more entry than glyphs: the first glyph's left edge, then each
        // glyph's right edge.
        xOffsets.add(0.0f);
        float x = 0.0f;
        forEachRun(text, [&](const juce::String& run, juce::Typeface* by) {
            if (by == nullptr)
            {
                // A run no typeface draws adds each character as its own glyph number, with zero
                // width at the current x.
                for (auto t = run.getCharPointer(); !t.isEmpty();)
                {
                    glyphs.add(int(t.getAndAdvance()));
                    xOffsets.add(x);
                }
                return;
            }
            juce::Array<int> runGlyphs;
            juce::Array<float> runOffsets;
            by->getGlyphPositions(run, runGlyphs, runOffsets);
            // Each run's offsets start at its own 0, so entry i + 1 is glyph i's right edge.
            // Example: run "ab" at x = 0 with offsets 0, 5, 10 adds 5 and 10; a following
            // one-character run with offsets 0, 12 starts at x = 10 and adds 22, giving 0, 5, 10,
            // 22.
            for (int i = 0; i < runGlyphs.size(); ++i)
            {
                glyphs.add(runGlyphs[i]);
                xOffsets.add(x + runOffsets[i + 1]);
            }
            x += runOffsets.isEmpty() ? 0.0f : runOffsets.getLast();
        });
    }

    bool getOutlineForGlyph(int glyph, juce::Path& path) override
    {
        // The glyph number is a character code, so it picks the typeface and is passed to it
        // unchanged.
        auto* by = faceFor(juce::juce_wchar(glyph));
        return by != nullptr && by->getOutlineForGlyph(glyph, path);
    }

    juce::EdgeTable* getEdgeTableForGlyph(int glyph, const juce::AffineTransform& transform, float fontHeight) override
    {
        auto* by = faceFor(juce::juce_wchar(glyph));
        return by != nullptr ? by->getEdgeTableForGlyph(glyph, transform, fontHeight) : nullptr;
    }

private:
    // Characters from 128 up are checked against the FreeType face once and remembered, under the
    // shared lock because face and map serve every painting thread.
    bool covers(juce::juce_wchar c)
    {
        if (c < 128)
            return asciiCovered[size_t(c)];
        const juce::ScopedLock lock(typefaceLock());
        if (const auto found = covered.find(c); found != covered.end())
            return found->second;
        return covered[c] = face != nullptr && FT_Get_Char_Index(face, FT_ULong(c)) != 0;
    }

    // Characters this typeface lacks are drawn by a system one; characters
    // nobody has fall to the own typeface, which draws its missing-glyph box.
    juce::Typeface* faceFor(juce::juce_wchar c)
    {
        // Control characters below 0x20 stay with the embedded typeface and never trigger a system
        // lookup.
        if (c < 0x20 || covers(c))
            return primary.get();
        // May run a fontconfig query on this thread when nothing known covers c; such queries are
        // counted in lookupsWhilePainting.
        if (const auto system = fallback::SystemFaces::shared().faceFor(c); system != nullptr)
            return system.get();
        return primary.get();
    }

    // Most texts: every character is the embedded typeface's own.
    bool coversAll(const juce::String& text)
    {
        // Control characters are skipped, as in faceFor, so a newline alone does not force the
        // run-splitting path.
        for (auto t = text.getCharPointer(); !t.isEmpty();)
            if (const auto c = t.getAndAdvance(); c >= 0x20 && !covers(c))
                return false;
        return true;
    }

    // Splits the text into runs drawn by one typeface each.
    template <typename Visit>
    void forEachRun(const juce::String& text, Visit&& visit)
    {
        // Example: "ab", a Han character, then "c", with the embedded typeface having a, b and c,
        // gives three runs: embedded, system, embedded. Empty text visits nothing.
        auto runStart = text.getCharPointer();
        juce::Typeface* runFace = nullptr;
        for (auto t = text.getCharPointer(); !t.isEmpty();)
        {
            const auto here = t;
            auto* by = faceFor(t.getAndAdvance());
            // Comparing here with runStart keeps the first character from closing an empty run
            // before runFace is set.
            if (by != runFace && here != runStart)
            {
                visit(juce::String(runStart, here), runFace);
                runStart = here;
            }
            runFace = by;
        }
        // The last run is still open after the loop.
        if (!runStart.isEmpty())
            visit(juce::String(runStart), runFace);
    }

    juce::Typeface::Ptr primary;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::bitset<128> asciiCovered;
    std::unordered_map<juce::juce_wchar, bool> covered;
};
} // namespace

namespace fallback
{
namespace
{
// An inclusive character range and the representative character looked up ahead of time for its
// script.
struct ScriptRange
{
    juce::juce_wchar first, last, script;
};

// Han, kana, Hangul, Cyrillic, Greek, Arabic, Hebrew, Thai, Devanagari, each with
// the character looked up for it ahead of time.
constexpr juce::juce_wchar han = 0x6f22, kana = 0x3042, hangul = 0xd55c, cyrillic = 0x0416, greek = 0x03a9,
                           arabic = 0x0627, hebrew = 0x05d0, thai = 0x0e01, devanagari = 0x0905;

// Scanned in order, first match wins; a character in no range has no script and is never waited
// for.
constexpr ScriptRange scriptRanges[] = {
    { 0x0370, 0x03ff, greek },       { 0x0400, 0x052f, cyrillic },    { 0x0590, 0x05ff, hebrew },
    { 0x0600, 0x06ff, arabic },      { 0x0750, 0x077f, arabic },      { 0x08a0, 0x08ff, arabic },
    { 0x0900, 0x097f, devanagari },  { 0x0e00, 0x0e7f, thai },        { 0x1100, 0x11ff, hangul },
    { 0x1c80, 0x1c8f, cyrillic },    { 0x1f00, 0x1fff, greek },       { 0x2de0, 0x2dff, cyrillic },
    { 0x2e80, 0x2fdf, han },         { 0x3000, 0x303f, han },         { 0x3040, 0x30ff, kana },
    { 0x3130, 0x318f, hangul },      { 0x31f0, 0x31ff, kana },        { 0x3400, 0x4dbf, han },
    { 0x4e00, 0x9fff, han },         { 0xa640, 0xa69f, cyrillic },    { 0xa8e0, 0xa8ff, devanagari },
    { 0xa960, 0xa97f, hangul },      { 0xac00, 0xd7ff, hangul },      { 0xf900, 0xfaff, han },
    { 0xfb1d, 0xfb4f, hebrew },      { 0xfb50, 0xfdff, arabic },      { 0xfe70, 0xfeff, arabic },
    { 0xff66, 0xff9f, kana },        { 0x20000, 0x3ffff, han },
};
} // namespace

// Example: 0x4e2d lies in 0x4e00 to 0x9fff and gives han; 'A' lies in no range and gives 0.
juce::juce_wchar SystemFaces::scriptOf(juce::juce_wchar c)
{
    for (const auto& range : scriptRanges)
        if (c >= range.first && c <= range.last)
            return range.script;
    return 0;
}

SystemFaces::SystemFaces(std::vector<juce::juce_wchar> characters, std::function<void(juce::juce_wchar)> step)
    : warmUpCharacters(std::move(characters)), beforeStep(std::move(step))
{
    FcInit();
}

// The thread is joined before the character sets are destroyed, because it appends to coverage.
SystemFaces::~SystemFaces()
{
    stopWarmUp();
    for (auto& known : coverage)
        FcCharSetDestroy(known.first);
}

SystemFaces& SystemFaces::shared()
{
    static SystemFaces faces({ han, kana, hangul, cyrillic, greek, arabic, hebrew, thai, devanagari });
    return faces;
}

juce::String SystemFaces::familyFor(juce::juce_wchar c) { return sourceFor(c).family; }

// Faces are cached by file and family, so characters from one typeface share a face; null results
// are cached too.
juce::Typeface::Ptr SystemFaces::faceFor(juce::juce_wchar c)
{
    const auto source = sourceFor(c);
    if (source.family.isEmpty())
        return nullptr;
    const juce::ScopedLock lock(typefaceLock());
    const auto key = source.file + "|" + source.family;
    if (const auto found = faces.find(key); found != faces.end())
        return found->second;
    // makeFace reads the font file with the lock held, so other painting threads wait for each
    // typeface's first load.
    return faces[key] = makeFace(source);
}

// warmUpLock makes a second call, or one after the run finished, return without starting another
// thread.
void SystemFaces::warmUp()
{
    const std::scoped_lock guard(warmUpLock);
    if (warmUpThread.joinable() || warmUpDone)
        return;
    warmUpThread = std::thread([this] { runWarmUp(); });
    // Only the shared instance registers a stopper with JUCE's shutdown; other instances stop
    // their thread in their destructor.
    if (this == &shared())
        new WarmUpStopper();
}

bool SystemFaces::isWarm()
{
    const std::scoped_lock guard(warmUpLock);
    return warmUpDone;
}

// stopping is read before each character. Joining is skipped on the warm-up thread itself, which
// cannot join itself.
void SystemFaces::stopWarmUp()
{
    stopping = true;
    if (warmUpThread.joinable() && warmUpThread.get_id() != std::this_thread::get_id())
        warmUpThread.join();
}

// An exact entry wins; otherwise the first typeface found so far whose set has c is taken and
// recorded for c. Example: once the Han look-up found a typeface covering 0x4e2d, a paint of
// 0x4e2d reuses it without fontconfig.
bool SystemFaces::knownSource(juce::juce_wchar c, Source& source)
{
    if (const auto found = sources.find(c); found != sources.end())
    {
        source = found->second;
        return true;
    }
    for (const auto& [covers, known] : coverage)
        if (FcCharSetHasChar(covers, FcChar32(c)))
        {
            source = sources[c] = known;
            return true;
        }
    return false;
}

void SystemFaces::runWarmUp()
{
    for (const auto c : warmUpCharacters)
    {
        if (stopping)
            break;
        {
            // A paint may have looked the script up already.
            const juce::ScopedLock lock(typefaceLock());
            if (Source known; knownSource(c, known))
                continue;
        }
        {
            const std::scoped_lock guard(warmUpLock);
            // Publishing the character lets waitForScriptOf see which script is under way.
            warmingUp = c;
        }
        if (beforeStep)
            beforeStep(c);
        FcCharSet* covers = nullptr;
        // Slow work (fontconfig, reading font files) outside the lock.
        const auto source = querySource(c, &covers);
        const auto face = source.family.isNotEmpty() ? makeFace(source) : nullptr;
        {
            const juce::ScopedLock lock(typefaceLock());
            // emplace keeps any entry a paint made in the meantime.
            sources.emplace(c, source);
            if (covers != nullptr)
                coverage.emplace_back(covers, source);
            if (face != nullptr)
                faces.emplace(source.file + "|" + source.family, face);
        }
        {
            const std::scoped_lock guard(warmUpLock);
            warmingUp = 0;
        }
        // Waiting paints wake and recheck the caches.
        warmUpStepped.notify_all();
    }
    {
        const std::scoped_lock guard(warmUpLock);
        warmingUp = 0;
        warmUpDone = true;
    }
    warmUpStepped.notify_all();
}

void SystemFaces::waitForScriptOf(juce::juce_wchar c)
{
    const auto script = scriptOf(c);
    // warmingUp is 0 whenever the thread is idle, so waiting on script 0 could block; such
    // characters return at once.
    if (script == 0)
        return;
    std::unique_lock guard(warmUpLock);
    // Returns once the thread moves off this script's character, whether it finished it or the run
    // ended.
    warmUpStepped.wait(guard, [this, script] { return warmingUp != script; });
}

// The lock is released before waiting, because the warm-up thread needs it to publish its result.
Source SystemFaces::sourceFor(juce::juce_wchar c)
{
    Source source;
    {
        const juce::ScopedLock lock(typefaceLock());
        if (knownSource(c, source))
            return source;
    }
    // The thread may be loading this very script now: its answer is near. Anything
    // else is not waited for.
    waitForScriptOf(c);
    const juce::ScopedLock lock(typefaceLock());
    // Rechecked after the wait, since the thread may just have added a covering typeface.
    if (knownSource(c, source))
        return source;
    // Otherwise the query runs here with the lock held; even an empty answer is cached, so a
    // character no typeface has is asked about once.
    ++lookups;
    FcCharSet* covers = nullptr;
    source = querySource(c, &covers);
    if (covers != nullptr)
        coverage.emplace_back(covers, source);
    return sources[c] = source;
}
} // namespace fallback

// If the embedded data cannot make a typeface, null is returned and no warm-up starts.
juce::Typeface::Ptr makeFallbackTypeface(const void* fontData, size_t fontDataSize)
{
    auto own = juce::Typeface::createSystemTypefaceFor(fontData, fontDataSize);
    if (own == nullptr)
        return own;
    fallback::SystemFaces::shared().warmUp();
    return juce::Typeface::Ptr(new FallbackTypeface(std::move(own), fontData, fontDataSize));
}

juce::String findSystemFamilyFor(juce::juce_wchar character)
{
    return fallback::SystemFaces::shared().familyFor(character);
}

// Polls every 5 ms; if no fallback typeface was ever made the warm-up never starts and this
// returns false after the timeout.
bool waitForFallbackWarmUp(int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + juce::uint32(timeoutMs);
    while (!fallback::SystemFaces::shared().isWarm())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::Thread::sleep(5);
    }
    return true;
}

// Counts only sourceFor's own queries, not the warm-up thread's.
int countFallbackLookupsWhilePainting()
{
    return fallback::SystemFaces::shared().lookupsWhilePainting();
}
} // namespace ui_core
