#include "widgets/FallbackTypeface.h"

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
    static juce::CriticalSection lock;
    return lock;
}

// System typefaces per character, shared by every fallback typeface. The
// scripts a preset name is likely to be written in are looked up and their
// typefaces loaded ahead of time on a thread of their own, so that the first
// paint of such a name finds them ready; a character a loaded typeface covers
// is drawn by it without asking fontconfig again.
class SystemFaces
{
public:
    static SystemFaces& get()
    {
        static SystemFaces faces;
        return faces;
    }

    juce::String familyFor(juce::juce_wchar c) { return sourceFor(c).family; }

    juce::Typeface::Ptr faceFor(juce::juce_wchar c)
    {
        const auto source = sourceFor(c);
        if (source.family.isEmpty())
            return nullptr;
        const juce::ScopedLock lock(typefaceLock());
        const auto key = source.file + "|" + source.family;
        if (const auto found = faces.find(key); found != faces.end())
            return found->second;
        return faces[key] = makeFace(source);
    }

    // Starts the lookups ahead of time, once. They end when JUCE shuts down (the
    // last plug-in instance goes, or the app quits), before the typefaces and
    // FreeType they load with are released: a thread still loading a face after
    // that would read freed memory.
    void warmUp()
    {
        const std::scoped_lock guard(warmUpLock);
        if (warmUpThread.joinable() || warmUpDone)
            return;
        warmUpThread = std::thread([this] { runWarmUp(); });
        new WarmUpStopper();
    }

    bool isWarm()
    {
        const std::scoped_lock guard(warmUpLock);
        return warmUpDone;
    }

    int lookupsWhilePainting() const { return lookups.load(); }

    // Ends the lookups ahead of time after the character under way, and waits for them.
    void stopWarmUp()
    {
        stopping = true;
        if (warmUpThread.joinable() && warmUpThread.get_id() != std::this_thread::get_id())
            warmUpThread.join();
    }

    ~SystemFaces()
    {
        stopWarmUp();
        for (auto& known : coverage)
            FcCharSetDestroy(known.first);
    }

private:
    struct Source
    {
        juce::String family, file;
    };

    SystemFaces() { FcInit(); }

    // Han, kana, Hangul, Cyrillic, Greek, Arabic, Hebrew, Thai, Devanagari.
    static constexpr juce::juce_wchar warmUpCharacters[] = { 0x6f22, 0x3042, 0xd55c, 0x0416, 0x03a9,
                                                             0x0627, 0x05d0, 0x0e01, 0x0905 };

    // Made after JUCE's own typeface list (the first typeface made before the
    // lookups start creates it), so JUCE's shutdown deletes it first.
    struct WarmUpStopper : private juce::DeletedAtShutdown
    {
        ~WarmUpStopper() override { SystemFaces::get().stopWarmUp(); }
    };

    void runWarmUp()
    {
        for (const auto c : warmUpCharacters)
        {
            if (stopping)
                break;
            FcCharSet* covers = nullptr;
            // Slow work (fontconfig, reading font files) outside the lock.
            const auto source = querySource(c, &covers);
            const auto face = source.family.isNotEmpty() ? makeFace(source) : nullptr;
            const juce::ScopedLock lock(typefaceLock());
            sources.emplace(c, source);
            if (covers != nullptr)
                coverage.emplace_back(covers, source);
            if (face != nullptr)
                faces.emplace(source.file + "|" + source.family, face);
        }
        {
            const std::scoped_lock guard(warmUpLock);
            warmUpDone = true;
        }
        warmedUp.notify_all();
    }

    // A paint that comes while the lookups ahead of time still run waits for
    // them rather than asking fontconfig alongside.
    void waitForWarmUp()
    {
        std::unique_lock guard(warmUpLock);
        if (warmUpThread.joinable())
            warmedUp.wait(guard, [this] { return warmUpDone; });
    }

    Source sourceFor(juce::juce_wchar c)
    {
        {
            const juce::ScopedLock lock(typefaceLock());
            if (const auto found = sources.find(c); found != sources.end())
                return found->second;
        }
        waitForWarmUp();
        const juce::ScopedLock lock(typefaceLock());
        if (const auto found = sources.find(c); found != sources.end())
            return found->second;
        for (const auto& [covers, source] : coverage)
            if (FcCharSetHasChar(covers, FcChar32(c)))
                return sources[c] = source;
        ++lookups;
        FcCharSet* covers = nullptr;
        const auto source = querySource(c, &covers);
        if (covers != nullptr)
            coverage.emplace_back(covers, source);
        return sources[c] = source;
    }

    static bool listedByJuce(const juce::String& file)
    {
        return juce::File(file).hasFileExtension("ttf;otf");
    }

    // JUCE lists single-face files by family; a collection (".ttc") is read
    // from its first face, which the query made sure has the character.
    static juce::Typeface::Ptr makeFace(const Source& source)
    {
        if (listedByJuce(source.file))
        {
            auto made = juce::Font(source.family, "Regular", 10.0f).getTypefacePtr();
            return made != nullptr && made->getName() == source.family ? made : nullptr;
        }
        juce::MemoryBlock data;
        if (!juce::File(source.file).loadFileAsData(data))
            return nullptr;
        return juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
    }

    // The first scalable outline typeface fontconfig ranks for the character
    // that JUCE can load, and a copy of the characters it covers.
    static Source querySource(juce::juce_wchar c, FcCharSet** covers)
    {
        Source source;
        FcPattern* pattern = FcPatternCreate();
        FcCharSet* wanted = FcCharSetCreate();
        FcCharSetAddChar(wanted, FcChar32(c));
        FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcFontSet* sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result))
        {
            for (int i = 0; i < sorted->nfont && source.family.isEmpty(); ++i)
            {
                FcPattern* candidate = sorted->fonts[i];
                FcCharSet* has = nullptr;
                FcBool colour = FcFalse, scalable = FcFalse;
                FcChar8* name = nullptr;
                FcChar8* file = nullptr;
                int index = 0;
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
                if (!listedByJuce(path) && index != 0)
                    continue;
                source = { juce::String::fromUTF8(reinterpret_cast<const char*>(name)), path };
                *covers = FcCharSetCopy(has);
            }
            FcFontSetDestroy(sorted);
        }
        FcCharSetDestroy(wanted);
        FcPatternDestroy(pattern);
        return source;
    }

    struct NameHash
    {
        size_t operator()(const juce::String& s) const noexcept { return s.hash(); }
    };
    std::unordered_map<juce::juce_wchar, Source> sources;
    std::unordered_map<juce::String, juce::Typeface::Ptr, NameHash> faces;
    // The characters each typeface found so far covers (copies owned here).
    std::vector<std::pair<FcCharSet*, Source>> coverage;
    std::atomic<int> lookups { 0 };

    std::mutex warmUpLock;
    std::condition_variable warmedUp;
    std::thread warmUpThread;
    bool warmUpDone = false;
    std::atomic<bool> stopping { false };
};

class FallbackTypeface final : public juce::Typeface
{
public:
    FallbackTypeface(juce::Typeface::Ptr own, const void* data, size_t size)
        : juce::Typeface(own->getName(), own->getStyle()), primary(std::move(own))
    {
        // The embedded font data lives as long as the program.
        const juce::ScopedLock lock(typefaceLock());
        if (FT_Init_FreeType(&library) == 0
            && FT_New_Memory_Face(library, static_cast<const FT_Byte*>(data), FT_Long(size), 0, &face) != 0)
            face = nullptr;
        for (juce::juce_wchar c = 0; c < 128; ++c)
            asciiCovered[size_t(c)] = face != nullptr && FT_Get_Char_Index(face, FT_ULong(c)) != 0;
    }

    ~FallbackTypeface() override
    {
        const juce::ScopedLock lock(typefaceLock());
        if (face != nullptr)
            FT_Done_Face(face);
        if (library != nullptr)
            FT_Done_FreeType(library);
    }

    float getAscent() const override { return primary->getAscent(); }
    float getDescent() const override { return primary->getDescent(); }
    float getHeightToPointsFactor() const override { return primary->getHeightToPointsFactor(); }
    bool isHinted() const override { return primary->isHinted(); }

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
        xOffsets.add(0.0f);
        float x = 0.0f;
        forEachRun(text, [&](const juce::String& run, juce::Typeface* by) {
            if (by == nullptr)
            {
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
        auto* by = faceFor(juce::juce_wchar(glyph));
        return by != nullptr && by->getOutlineForGlyph(glyph, path);
    }

    juce::EdgeTable* getEdgeTableForGlyph(int glyph, const juce::AffineTransform& transform, float fontHeight) override
    {
        auto* by = faceFor(juce::juce_wchar(glyph));
        return by != nullptr ? by->getEdgeTableForGlyph(glyph, transform, fontHeight) : nullptr;
    }

private:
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
        if (c < 0x20 || covers(c))
            return primary.get();
        if (const auto system = SystemFaces::get().faceFor(c); system != nullptr)
            return system.get();
        return primary.get();
    }

    // Most texts: every character is the embedded typeface's own.
    bool coversAll(const juce::String& text)
    {
        for (auto t = text.getCharPointer(); !t.isEmpty();)
            if (const auto c = t.getAndAdvance(); c >= 0x20 && !covers(c))
                return false;
        return true;
    }

    // Splits the text into runs drawn by one typeface each.
    template <typename Visit>
    void forEachRun(const juce::String& text, Visit&& visit)
    {
        auto runStart = text.getCharPointer();
        juce::Typeface* runFace = nullptr;
        for (auto t = text.getCharPointer(); !t.isEmpty();)
        {
            const auto here = t;
            auto* by = faceFor(t.getAndAdvance());
            if (by != runFace && here != runStart)
            {
                visit(juce::String(runStart, here), runFace);
                runStart = here;
            }
            runFace = by;
        }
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

juce::Typeface::Ptr makeFallbackTypeface(const void* fontData, size_t fontDataSize)
{
    auto own = juce::Typeface::createSystemTypefaceFor(fontData, fontDataSize);
    if (own == nullptr)
        return own;
    SystemFaces::get().warmUp();
    return juce::Typeface::Ptr(new FallbackTypeface(std::move(own), fontData, fontDataSize));
}

juce::String findSystemFamilyFor(juce::juce_wchar character)
{
    return SystemFaces::get().familyFor(character);
}

bool waitForFallbackWarmUp(int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + juce::uint32(timeoutMs);
    while (!SystemFaces::get().isWarm())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::Thread::sleep(5);
    }
    return true;
}

int countFallbackLookupsWhilePainting()
{
    return SystemFaces::get().lookupsWhilePainting();
}
} // namespace ui_core
