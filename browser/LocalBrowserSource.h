#pragma once

#include "browser/BrowserItem.h"
#include "browser/BrowserRows.h"
#include "browser/LibraryIndexing.h"
#include "presets/PresetManager.h"
#include "presets/PresetTypes.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Service
{

struct TagCount
{
    juce::String tag;
    int count = 0;
};

struct FolderNode
{
    juce::String name;
    juce::String path;  // the folder label this node stands for; empty for a root
    PresetType type = PresetType::any;
    int count = 0;      // rows of the query here and below
    std::vector<FolderNode> children;
};

// One folder of the library's shape, as LocalBrowserSource keeps it between
// changes: its name, label, parent's index and depth below the root.
struct FolderShapeNode
{
    juce::String name, path;
    int parent = -1;
    int depth = 0;
};

struct FolderTree
{
    std::vector<FolderNode> roots;
    int totalCount = 0;
};

// The browser's index of the preset files of both preset managers: one row per
// listed file with its metadata, factory overrides, derived tags, folder label
// and search text. Used on the message thread; with background scanning on,
// the directory walk and the metadata reads of a reindex run on a worker
// thread of its own and the finished index replaces the rows in one step.
class LocalBrowserSource
{
public:
    using MetadataReader = std::function<BrowserMetadata(const juce::File&)>;

    LocalBrowserSource(PresetManager* fullPatchManager,
                       PresetManager* transferFunctionManager,
                       MetadataReader metadataReader,
                       const juce::String& fullPatchLabel,
                       const juce::String& transferFunctionLabel);
    // Cancels a scan still running without waiting for it: its worker may
    // finish a read after the library is gone, touching only what it owns.
    ~LocalBrowserSource();

    LocalBrowserSource(const LocalBrowserSource&) = delete;
    LocalBrowserSource& operator=(const LocalBrowserSource&) = delete;

    // Rescans both managers on the calling thread; a file whose size and
    // modification time are as at the last read keeps the metadata read then,
    // every other file is read. Cancels a background scan first. The
    // listeners hear of it as of a finished scan.
    void rebuild();

    // Off (the default), reindex() rebuilds at once. On, it scans on a worker
    // thread (the metadata reader is then called there) and the message thread
    // only installs the result. Set before the first reindex.
    void setBackgroundScanning(bool shouldScanInBackground) noexcept { backgroundScanning = shouldScanInBackground; }
    bool scansInBackground() const noexcept { return backgroundScanning; }

    // Brings the index up to date with the managers' folders: at once, or
    // with background scanning on, by starting a scan (the rows stay as they
    // are until it ends). A scan already running over the same folders is
    // left to finish and followed by another; one over other folders is
    // cancelled and started again.
    void reindex();
    bool isScanning() const noexcept { return job != nullptr; }
    // Whether a scan or rebuild has ever completed.
    bool hasIndex() const noexcept { return indexed; }

    // Told on the message thread when a background scan starts and when a
    // scan or rebuild ends (rowsChanged false when the library was found as
    // it was indexed). A scan that found the folders changed tells every
    // other library of this process (every instance's window), which scans
    // too; the managers of an instance without a window list afresh when
    // next asked (PresetManager::announceFoldersChanged).
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void libraryScanStarted() {}
        virtual void libraryScanFinished(bool rowsChanged) = 0;
        // One file's row changed (written, renamed, deleted, revealed or
        // downloaded, here or in another window of this process) and is up to date.
        virtual void libraryFileChanged(const juce::File&) {}
        // The query whose rows a scan starting now should search for on its
        // worker, or nullptr.
        virtual const BrowserQuery* queryToPrepare() { return nullptr; }
    };
    void addListener(Listener* listener);
    void removeListener(Listener* listener);
    // While a listener hears of a finished scan: the rows the worker searched
    // for it, when its query is still the one it gave. False otherwise.
    bool takePreparedResults(Listener* listener, const BrowserQuery& query, BrowserRows& rows);

    // Brings one file's row and its managers' list entries up to date after
    // it was written, moved, deleted or downloaded, and tells the listeners.
    // Every manager of this process and every other library that lists the
    // file or scans its folder (another instance's window) takes the change
    // as well (PresetManager::announceFileChange). During a scan the change
    // is applied again over the scan's result.
    void updateFile(const juce::File& file);

    // Runs the action once a scan or rebuild has installed an index: at once
    // when one has. Actions queued before then all run, in the order queued;
    // they are dropped with the library.
    void runWhenIndexed(std::function<void()> action);

    // One browser's search state: the rows its text matches, its tag and
    // folder counts. Each open browser keeps its own, so two browsers typing
    // different texts never test the rows for each other's text, and the
    // library keeps every live one up to date through single-file changes.
    // Made and dropped on the message thread; never outlives its library.
    class Matches;

    // The rows that match, in the query's order: the library's own rows,
    // shared, never copied. Without a state of its own the library's is used.
    BrowserRows search(const BrowserQuery& query) const;
    BrowserRows search(const BrowserQuery& query, Matches& matches) const;

    // Brings rows listed for the query at `listedGeneration` (through the
    // same matches) along with the single-file change the listeners are
    // hearing of: the changed file's row taken out, its new row put in its
    // place in the query's order. False when the rows cannot be brought
    // along that way (they may be half changed then) and must be searched again.
    bool followFileChange(const BrowserQuery& query, Matches& matches, BrowserRows& rows,
                          std::uint64_t listedGeneration) const;
    // The file's row as the library lists it now, or null when it lists none.
    const BrowserItem* rowOf(const juce::File& file) const;

    // Tag facets of the query's text and folder (kinds and selected tags
    // ignored); the selected tags are always listed.
    std::vector<TagCount> countTags(const BrowserQuery& query) const;
    std::vector<TagCount> countTags(const BrowserQuery& query, Matches& matches) const;

    // The folders of the library under a root per kind, counted for the
    // query without its folder filter. The shape is built once per change of
    // the rows; a query only counts, and the counts follow single-file
    // changes and typing.
    FolderTree buildFolderTree(const BrowserQuery& query) const;
    FolderTree buildFolderTree(const BrowserQuery& query, Matches& matches) const;

    // Whether some row of the whole library (whatever the query) lies in a
    // folder with exactly this label; folderType 2 asks both kinds.
    bool hasFolder(int folderType, const juce::String& folder) const;

    // Counts every change of the rows.
    std::uint64_t getGeneration() const noexcept { return generation; }

    // From this many rows on, replaced or dropped rows and indexes are freed
    // on a thread of their own.
    static constexpr size_t bulkRows = 8192;

    // Call after changing `items` directly (rebuild and updateFile do).
    void markChanged() noexcept
    {
        ++generation;
        digestValid = false;
    }

    PresetManager* fullPatchManager = nullptr;
    PresetManager* transferFunctionManager = nullptr;
    MetadataReader metadataReader;
    juce::String fullPatchLabel;
    juce::String transferFunctionLabel;
    BrowserRows items;  // "A-Z" after each rebuild

private:
    // The library's folder shape per kind: nodes in depth-first order (a
    // parent before its children, children sorted by name ignoring case),
    // node 0 the root, and the node each row lies in.
    struct FolderShape
    {
        std::vector<FolderShapeNode> nodes[2];
        StringKeyMap<int> indexOfPath[2];
        std::vector<int> rowNode;  // per row; -1 for a row of neither kind
        std::vector<std::int8_t> rowKind;  // per row: its kind (0, 1), or -1 for neither
        std::vector<int> rowsInNode[2];  // per node: the rows lying in it (not below)
        bool spelledOtherwise = false;   // some row's label differs from its node's in case
        std::uint64_t generation = 0;
        size_t rowCount = 0;
        bool built = false;
    };
    const FolderShape& folderShape() const;
    // Whether the query filters by nothing but the kind, and the shape is
    // current: then a row passes by its kind in the shape, with no row read.
    const FolderShape* kindFilterOnly(const BrowserQuery& query) const;
    static bool kindPasses(int typeFilter, int kind) noexcept
    {
        return typeFilter == 0 || (typeFilter == 1 && kind == int(PresetType::plugin))
            || (typeFilter == 2 && kind == int(PresetType::transferFunction));
    }

    // The rows whose search text holds every word of the last text asked
    // for, so that one keystroke tests the text once for the list, the tree
    // and the tag facets. Typing on only tests the rows that matched before,
    // deleting only those that did not; `changed` are the rows the last such
    // step took away or brought back.
    struct TextMatches
    {
        enum class Step { anew, narrowed, widened };
        std::uint64_t generation = 0, version = 0;
        size_t rowCount = 0;
        bool valid = false;
        Step step = Step::anew;
        juce::String text;
        juce::StringArray words;
        std::vector<std::uint32_t> rows, changed;
        std::vector<std::uint8_t> matched;  // per row
    };
    const std::vector<std::uint32_t>& rowsMatchingText(const juce::String& text, Matches& matches) const;

    // Whether the rows are in "A-Z" order, looked at once per change of the
    // rows: rows taken in library order then need no sorting.
    bool rowsInNameOrder() const;
    // Records what a change that kept track of the order left.
    void keepNameOrder(bool ordered) noexcept;
    mutable std::uint64_t nameOrderGeneration = 0;
    mutable size_t nameOrderRowCount = 0;
    mutable bool nameOrderKnown = false, nameOrdered = false;

    // Every tag text of the rows numbered once per change of the rows, and
    // each row's tag numbers (its own tags, then its derived ones), so that
    // counting is adding up numbers.
    struct TagNumbers
    {
        std::uint64_t generation = 0;
        size_t rowCount = 0;
        bool built = false;
        std::vector<juce::String> names;
        std::vector<std::uint32_t> first;  // per row, and one past the last row
        std::vector<std::uint32_t> numbers;
        StringKeyMap<std::uint32_t> numberOf;
    };
    const TagNumbers& tagNumbers() const;
    mutable TagNumbers tagNumbering;

    // Tag facet counts of one text and folder, brought along as typing
    // narrows or widens the text.
    struct TagTally
    {
        std::uint64_t textVersion = 0, generation = 0;
        bool valid = false;
        juce::String folder;
        std::vector<int> counts;  // per tag number
    };

    // Per-node folder counts of one count query (no folder filter), brought
    // along as typing narrows or widens its text and as single rows change.
    struct TreeTally
    {
        std::uint64_t textVersion = 0, generation = 0;
        bool valid = false;
        BrowserQuery query;
        std::vector<int> counts[2];  // per node, rows lying in the node itself
        int total = 0;
    };
    static FolderShape makeFolderShape(const BrowserRows& rows, const juce::String& fullPatchLabel,
                                       const juce::String& transferFunctionLabel);

    // Every row's place in each sort order, kept across single-file changes
    // so that neither a keystroke nor a change of order sorts the rows: a
    // search walks the order and keeps the rows that match.
    struct SortOrders
    {
        static constexpr int count = 5;
        std::vector<std::uint32_t> rows[count];
        bool built[count] = {};
        std::uint64_t generation = 0;
        size_t rowCount = 0;
    };
    const std::vector<std::uint32_t>& sortOrder(int sortMode) const;
    static std::vector<std::uint32_t> makeSortOrder(const BrowserRows& rows, int sortMode);
    mutable SortOrders orders;

    // Each file's row, by full path, so that one file's change finds its row
    // without comparing paths row by row.
    struct PathIndex
    {
        StringKeyMap<const BrowserItem*> rows;
        std::uint64_t generation = 0;
        size_t rowCount = 0;
        bool built = false;
    };
    static PathIndex makePathIndex(const BrowserRows& rows);
    mutable PathIndex pathIndex;
    // The row of the file, or items.size() when it is not listed.
    size_t rowIndexOf(const juce::File& file) const;

public:
    class Matches
    {
    public:
        explicit Matches(const LocalBrowserSource& library);
        ~Matches();
        Matches(const Matches&) = delete;
        Matches& operator=(const Matches&) = delete;

    private:
        friend class LocalBrowserSource;
        const LocalBrowserSource& library;
        TextMatches text;
        TagTally tags;
        TreeTally tree;
        // The rows the last search listed, in its order: typing on filters
        // them instead of walking every row's place again.
        struct Listed
        {
            BrowserQuery query;
            std::uint64_t generation = 0, textVersion = 0;
            bool valid = false;
            std::vector<std::uint32_t> rows;
        } listed;
    };

private:
    // Every live Matches of this library, its own first.
    mutable std::vector<Matches*> liveMatches;
    mutable Matches ownMatches { *this };
    // Sets every live state to the empty text's matches: every row.
    void matchEveryRow() noexcept;

    // The single-file change the listeners are hearing of; released once
    // they heard of it, and with every scan's rows.
    struct LastChange
    {
        BrowserRows::Shared before, after;
        std::uint64_t from = 0, to = 0;
        bool known = false;
    };
    LastChange lastChange;

    // After one row was replaced, inserted or erased at `row`: every cache
    // that was current before the change is brought along instead of built
    // again over every row. `old` is the row that was there (replaced, erased).
    enum class RowChange { replaced, inserted, erased };
    void patchCaches(RowChange change, size_t row, const BrowserItem* old, std::uint64_t oldGeneration,
                     size_t oldCount);
    static void patchTextMatches(TextMatches& matches, const BrowserRows& rows, RowChange change, size_t row);
    void patchTags(RowChange change, size_t row, const BrowserItem* old);
    // `oldRowNode` is the node the row lay in; it follows nodes that move.
    bool patchFolderShape(RowChange change, size_t row, const BrowserItem* old, int& oldRowNode);
    // Puts the folder's missing nodes into the shape of the kind, in their
    // place; the folder's node, or -1 when only a shape built afresh has it right.
    int addFolderNodes(int kind, const juce::String& folder);
    void patchSortOrders(RowChange change, size_t row);

    // A scan on the worker: what it reads, what it found. The worker owns
    // the job with the library: a cancelled job is left to end on its own,
    // so that nothing ever waits on a read that may not return.
    struct ScanJob
    {
        LocalBrowserSource* owner = nullptr;  // valid while not cancelled
        std::atomic<bool> cancelled { false };
        IndexContext context;
        LibraryScanResult result;
        FolderShape shape;
        SortOrders orders;
        PathIndex paths;
        std::vector<std::pair<Listener*, BrowserQuery>> queries;
        std::vector<BrowserRows> prepared;  // per query
        bool announce = true;
    };
    IndexContext makeContext(bool forWholeScan);
    // `announce`: a change the scan finds is told to the other libraries;
    // false when the scan follows another library's announcement.
    void reindex(bool announce);
    void rebuild(bool announce);
    void startScan(bool announce);
    void cancelScan();
    void finishScan(const std::shared_ptr<ScanJob>& finished);
    // Whether a whole scan's result differs from the index it replaces.
    bool scanChanged(const IndexContext& scanned, bool searchesHold) const;
    // Tells the other libraries and managers of this process that the
    // folders changed (only a library that had an index knows they did).
    void announceFoldersChanged(bool wasIndexed, bool changed, bool announce);
    void install(LibraryScanResult&& result, IndexContext&& context);
    // Brings the row and the managers' entries of one file up to date.
    void applyFileChange(const juce::File& file);
    // One file's change as this library takes it: applied, remembered for a
    // running scan, told to the listeners.
    void takeFileChange(const juce::File& file);
    // Whether this library lists the file or would list it after a scan.
    bool tracksFile(const juce::File& file) const;
    void runIndexedActions();
    std::vector<std::function<void()>> waitingForIndex;

    // Hears of saves made through the managers (the preset bar's) and of
    // every change the other libraries and managers of this process announce.
    struct ManagerWatch : PresetManager::Listener
    {
        explicit ManagerWatch(LocalBrowserSource& s) : source(s) {}
        void presetFileWritten(const juce::File& file) override;
        void presetFileChanged(const juce::File& file) override;
        bool presetFoldersChanged() override;
        bool takeOverFirstScan() override;
        LocalBrowserSource& source;
    };
    ManagerWatch managerWatch { *this };

    std::uint64_t generation = 0;
    mutable FolderShape shape;

    // Metadata reads kept across rebuilds, so that reopening an unchanged
    // library reads nothing; shared with a running scan, which never changes it.
    std::shared_ptr<const ReadCache> readCache;
    // Files changed since `readCache` was made: the next scan reads them again.
    PathSet readAgain;
    // The digest of the files behind `items` as the last scan found them.
    std::uint64_t digest = 0;
    bool digestValid = false;
    bool indexed = false;
    bool backgroundScanning = false;
    bool scanAgain = false;  // a reindex came while a scan ran
    bool announceAgain = false;  // and the scan after it announces what it finds
    std::shared_ptr<ScanJob> job;
    // Files changed while a scan (or one cancelled for it) ran: its rows and
    // lists may predate them, so they are brought up to date again over its result.
    juce::Array<juce::File> updatedDuringScan;
    juce::Array<Listener*> listeners;
    ScanJob* finishing = nullptr;  // while its listeners hear of it
};
} // namespace Service
