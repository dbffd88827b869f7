// Random sequences of layer sizes (0, negative, 1, small, the largest and just
// past it) mixed with what happens to layers afterwards: placing, masking,
// composing, the image operations, swaps, the export encoders. After every step
// these must hold:
// - only the reports the step's sizes call for (a size too large: 100010; a
//   negative pixel count for a new buffer: 104030; a mask layer of another
//   size: 100310) and the tree's report of a path through a missing folder,
//   so a width of 0 or a negative folder width never ends the game;
// - a folder given a size keeps it as given;
// - every image with pixels has a buffer that holds them all;
// - after a whole composition the screen shows nothing outside the places of
//   its layers, and nothing is written past its image.
// A failing sequence is shrunk to its shortest form before it is reported.
// QORVEL_LAYER_SIZE_SEQUENCES=n runs n sequences instead of the everyday count.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/canvas_trim.h"
#include "graphics/image_decoding.h"
#include "graphics/image_export.h"
#include "graphics/image_resampling.h"
#include "graphics/image_rotation.h"
#include "graphics/layer_blends.h"
#include "graphics/layer_compositor.h"
#include "graphics/layer_operations.h"
#include "graphics/pixel_effects.h"
#include "tests/graphics/layer_test_support.h"

namespace layer_size_sequences {
namespace {

// Loads "WxH" as a W x H picture of opaque pixels that differ from each other.
int LoadSizedPicture(LayerImage* image, const char* name) {
    int w = 0, h = 0;
    if (std::sscanf(name, "%dx%d", &w, &h) != 2) return -1;
    image->pixels = AllocPixelBuffer(image->pixels, w, h, name);
    if (!image->pixels) return -1;
    image->width = w;
    image->height = h;
    for (int i = 0; i < w * h; ++i) {
        const uint32_t v = 0xFF000000u + 0x010203u * static_cast<uint32_t>(i + 1);
        std::memcpy(image->pixels + 4 * static_cast<size_t>(i), &v, 4);
    }
    return 0;
}

// The sizes as the layer command takes them: a side of 0 or less holds no
// pixel; a negative pixel count is a buffer no heap gives.
bool NoPixels(int32_t w, int32_t h) { return w <= 0 || h <= 0; }
bool NegativeCount(int32_t w, int32_t h) { return int64_t{w} * h < 0; }
bool ShowsPixels(const LayerImage& image) { return image.pixels && !NoPixels(image.width, image.height); }

// The node at a resolved path, found without the tree's report of a missing
// folder on the way (the steps' own lookups give those).
TreeNode* QuietFind(const std::string& path, uint8_t kind) {
    TreeNode* node = gLayerTreeRoot;
    for (size_t start = 0;;) {
        const size_t slash = path.find('/', start);
        const std::string name = path.substr(start, slash == std::string::npos ? slash : slash - start);
        if (slash == std::string::npos) {
            for (TreeNode* k = node->firstChild; k; k = k->nextSibling)
                if (k->kind == kind && k->name && name == k->name) return k;
            return nullptr;
        }
        node = FindChildFolder(node, name.c_str(), name.size());
        if (!node) return nullptr;
        start = slash + 1;
    }
}

constexpr int32_t kScreenWidth = 40, kScreenHeight = 24;
// The screen layer and the layers the steps work on.
const char* const kLeaves[] = {"a", "b", "F/c", "G/d"};
const char* const kFolders[] = {"F/", "G/", "F/H/"};
const char* const kResolvedNodes[] = {"W0/a", "W0/b", "W0/F/c", "W0/G/d", "W0/F", "W0/G", "W0/F/H"};

enum class Op {
    kFolderSize,  // an existing or new folder, width and/or height
    kScreenSize,  // the screen layer itself
    kLeafImage,   // a leaf loaded and cropped or padded
    kPlace,       // position, visibility, opacity, blend mode, order
    kMask,        // a mask path and progress, or a mask image's blue bytes
    kDelete,
    kEffect,
    kResize,
    kRotate,
    kBlend,
    kTrimOrCanvas,
    kSwap,
    kEncode,
    kFrame,       // commit, compose as a frame does, reset
    kWholeFrame,  // the same with the whole screen to recompose, then the checks
    kCount
};

struct Step {
    Op op;
    int a = 0, b = 0, c = 0;       // layer choices (indices into kLeaves, kFolders, kResolvedNodes)
    int32_t width = 0, height = 0;
    bool widthGiven = false, heightGiven = false, newLayer = false;
    int32_t x = 0, y = 0, value = 0, second = 0;
};

std::string Describe(const Step& s) {
    std::ostringstream o;
    const char* names[] = {"folder size", "screen size", "leaf image", "place",   "mask",   "delete",
                           "effect",      "resize",      "rotate",     "blend",   "trim/canvas",
                           "swap",        "encode",      "frame",      "whole frame"};
    o << names[static_cast<int>(s.op)] << " a=" << s.a << " b=" << s.b << " c=" << s.c;
    if (s.widthGiven) o << " width=" << s.width;
    if (s.heightGiven) o << " height=" << s.height;
    if (s.newLayer) o << " new";
    o << " x=" << s.x << " y=" << s.y << " value=" << s.value << " second=" << s.second;
    return o.str();
}

// A side: 0, negative, 1, small, or the largest (and just past it) with a
// small other side, so that no buffer grows beyond a few hundred kilobytes.
void DrawSize(std::mt19937& random, int32_t* width, int32_t* height) {
    const int32_t small[] = {0, -1, -7, 1, 2, 3, 5, 9};
    auto pick = [&](auto& list) { return list[random() % std::size(list)]; };
    *width = pick(small);
    *height = pick(small);
    switch (random() % 6) {
    case 0: *width = random() % 2 ? 8192 : 8193; break;
    case 1: *height = random() % 2 ? 8192 : 8193; break;
    default: break;
    }
}

Step DrawStep(std::mt19937& random) {
    Step s;
    s.op = static_cast<Op>(random() % static_cast<unsigned>(Op::kCount));
    s.a = static_cast<int>(random() % 8);
    s.b = static_cast<int>(random() % 8);
    s.c = static_cast<int>(random() % 8);
    DrawSize(random, &s.width, &s.height);
    s.widthGiven = random() % 4 != 0;
    s.heightGiven = !s.widthGiven || random() % 2;
    s.newLayer = random() % 2;
    s.x = static_cast<int32_t>(random() % 60) - 15;
    s.y = static_cast<int32_t>(random() % 40) - 10;
    s.value = static_cast<int32_t>(random() % 257);
    s.second = static_cast<int32_t>(random() % 3);
    return s;
}

// Standard error goes into a file while a sequence runs, so that the reports
// of its steps can be told apart. A sanitizer's report of a fault lands there
// too, and the process ends: the file stays for the reader (its path is shown
// when the test starts).
class StderrToFile {
public:
    explicit StderrToFile(const std::string& path) : path_(path) {
        std::fflush(stderr);
        saved_ = dup(2);
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(file, 2);
        close(file);
    }
    ~StderrToFile() { Finish(); }
    // Standard error as before, and what was written meanwhile.
    std::string Finish() {
        if (saved_ < 0) return {};
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
        std::ifstream in(path_);
        std::stringstream text;
        text << in.rdbuf();
        std::remove(path_.c_str());
        return text.str();
    }

private:
    std::string path_;
    int saved_ = -1;
};

std::string ReportFile() {
    return ::testing::TempDir() + "layer-size-sequence-" + std::to_string(getpid()) + ".log";
}

class LayerSizeSequences : public LayerTreeTest {
protected:
    void SetUp() override {
        LayerTreeTest::SetUp();
        gLayerImageLoader = LoadSizedPicture;
    }
    void TearDown() override {
        gLayerImageLoader = LoadImageIntoLayer;
        LayerTreeTest::TearDown();
    }

    struct Args {
        LayerArguments a;
        Args& Path(const char* p) { return Text(kSetLayerPath, p); }
        Args& Int(int id, int64_t v) {
            a[id].present = true;
            a[id].integer = v;
            return *this;
        }
        Args& Text(int id, const char* t) {
            a[id].present = true;
            a[id].text = t;
            return *this;
        }
    };

    TreeNode* Node(int i) {
        const char* path = kResolvedNodes[i % std::size(kResolvedNodes)];
        TreeNode* node = QuietFind(path, kNodeLeaf);
        return node ? node : QuietFind(path, kNodeFolder);
    }
    TreeNode* Screen() { return QuietFind("W0", kNodeFolder); }

    // The reports a step may give, worked out from the sizes it asks for and
    // the layers that exist.
    // Too large: a width above 8192, or a height above 8192 with a width
    // above 0 (an image without pixels needs no memory).
    static bool Oversized(int32_t w, int32_t h) { return w > kMaxImageSide || (h > kMaxImageSide && w > 0); }
    static std::string Resolved(const char* path) {
        std::string p = std::string("W0/") + path;
        if (p.back() == '/') p.pop_back();
        return p;
    }
    static bool ParentMissing(const char* path) {
        const std::string p = Resolved(path);
        const std::string parent = p.substr(0, p.rfind('/'));
        return !QuietFind(parent, kNodeFolder);
    }
    std::set<int> AllowedReports(const Step& s) {
        switch (s.op) {
        case Op::kFolderSize: {
            const char* path = kFolders[s.a % std::size(kFolders)];
            const LayerImage* folder = LayerImageOf(QuietFind(Resolved(path), kNodeFolder));
            if (!folder) {
                if (!(s.widthGiven && s.heightGiven && s.newLayer)) return {};
                if (Oversized(s.width, s.height)) return {100010};
                if (NegativeCount(s.width, s.height)) return {104030};
                return {};
            }
            return ResizeReports(*folder, s);
        }
        case Op::kScreenSize:
            return ResizeReports(Img(Screen()), ScreenStep(s));
        case Op::kFrame:
        case Op::kWholeFrame:
            return {100310};  // a mask layer of another size than its child
        case Op::kLeafImage: {
            const char* path = kLeaves[s.a % std::size(kLeaves)];
            if (!QuietFind(Resolved(path), kNodeLeaf) && ParentMissing(path)) return {};  // nothing made
            if (Oversized(s.width, s.height)) return {100010};
            if (NegativeCount(s.width, s.height)) return {104030};
            return {};
        }
        case Op::kTrimOrCanvas:
            return {100010};  // margins that carry a picture of 8192 beyond the limit
        default:
            return {};
        }
    }

    // An existing folder: the width, then the height; a size with pixels
    // above the limit is refused at the step that makes it. A canvas made
    // anew is composed at once, where a mask layer of another size than its
    // child is reported.
    static std::set<int> ResizeReports(const LayerImage& folder, const Step& s) {
        int32_t w = folder.width, h = folder.height;
        if (s.widthGiven) {
            w = s.width;
            if (!NoPixels(w, h) && Oversized(w, h)) return {100010};
        }
        if (s.heightGiven) {
            h = s.height;
            if (!NoPixels(w, h) && Oversized(w, h)) return {100010};
        }
        return {100310};
    }

    // The screen layer stays small: its sides come from a short list, but for
    // the largest ones.
    static Step ScreenStep(Step s) {
        const int32_t sides[] = {0, -3, 1, 7, kScreenWidth};
        if (s.width < 8000) s.width = sides[s.b % 5];
        if (s.height < 8000) s.height = sides[s.c % 5] % kScreenHeight;
        return s;
    }

    // Steps that would make a canvas of more than a million pixels (a side of
    // 8192 kept from an earlier step meeting a large one) are left out, so
    // that a sequence stays fast.
    static bool TooHeavy(const LayerImage* folder, const Step& s) {
        const int64_t w = s.widthGiven ? s.width : folder ? folder->width : 0;
        const int64_t h = s.heightGiven ? s.height : folder ? folder->height : 0;
        return w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide && w * h > 1000000;
    }

    void Apply(const Step& s) {
        switch (s.op) {
        case Op::kFolderSize: {
            const char* path = kFolders[s.a % std::size(kFolders)];
            if (TooHeavy(LayerImageOf(QuietFind(Resolved(path), kNodeFolder)), s)) break;
            Args args;
            args.Path(path);
            if (s.widthGiven) args.Int(kSetLayerWidth, s.width);
            if (s.heightGiven) args.Int(kSetLayerHeight, s.height);
            if (s.newLayer) args.Int(kSetLayerOrder, 1 + s.b);
            SetLayer(args.a);
            break;
        }
        case Op::kScreenSize: {
            const Step screen = ScreenStep(s);
            if (TooHeavy(&Img(Screen()), screen)) break;
            Args args;
            args.Path(":W0/");
            if (screen.widthGiven) args.Int(kSetLayerWidth, screen.width);
            if (screen.heightGiven) args.Int(kSetLayerHeight, screen.height);
            SetLayer(args.a);
            break;
        }
        case Op::kLeafImage: {
            const std::string picture = std::to_string(1 + s.b % 6) + "x" + std::to_string(1 + s.c % 4);
            SetLayer(Args()
                         .Path(kLeaves[s.a % std::size(kLeaves)])
                         .Int(kSetLayerOrder, 1 + s.b)
                         .Text(kSetLayerImageFile, picture.c_str())
                         .Int(kSetLayerWidth, s.width)
                         .Int(kSetLayerHeight, s.height)
                         .a);
            break;
        }
        case Op::kPlace: {
            const bool folder = s.b % 3 == 0;
            const char* path = folder ? kFolders[s.a % std::size(kFolders)] : kLeaves[s.a % std::size(kLeaves)];
            // A missing leaf asked to move is the script's error (101230).
            if (!QuietFind(Resolved(path), folder ? kNodeFolder : kNodeLeaf)) break;
            Args args;
            args.Path(path);
            args.Int(kSetLayerX, s.x).Int(kSetLayerY, s.y);
            args.Int(kSetLayerVisible, s.c % 4 != 0).Int(kSetLayerOpacity, s.value);
            args.Int(kSetLayerBlendMode, s.c % 19).Int(kSetLayerOrder, 1 + s.second);
            SetLayer(args.a);
            break;
        }
        case Op::kMask: {
            const char* path = kLeaves[s.a % std::size(kLeaves)];
            const char* other = s.b < 4 ? kLeaves[s.b] : kFolders[s.b % std::size(kFolders)];
            if (!QuietFind(Resolved(path), kNodeLeaf)) break;
            if (s.second == 0) {
                SetLayer(Args().Path(path).Text(kSetLayerMaskImage, other).a);
            } else {
                SetLayer(Args()
                             .Path(path)
                             .Text(kSetLayerMaskPath, other)
                             .Int(kSetLayerMaskProgress, s.value)
                             .Int(kSetLayerMaskVagueness, s.c % 2 ? 256 : 64)
                             .a);
            }
            break;
        }
        case Op::kDelete: {
            LayerArguments args;
            args[kDeleteLayerPath].present = true;
            args[kDeleteLayerPath].text = s.b % 2 ? kLeaves[s.a % std::size(kLeaves)] : kFolders[s.a % std::size(kFolders)];
            DeleteLayer(args);
            break;
        }
        case Op::kEffect: {
            const struct {
                int32_t code, v, w, mode;
            } effects[] = {
                {kEffectBrightness, 100, 0, 0},   {kEffectBoxBlur, 2, 0, 0},        {kEffectHorizontalBlur, 3, 0, 0},
                {kEffectVerticalBlur, 1, 0, 0},   {kEffectBoxBlurRunning, 2, 0, 0}, {kEffectCopy, 0, 0, 0},
                {kEffectBlockShuffle, 2, 0, 0},   {kEffectHorizontalMirror, 0, 0, 0},
                {kEffectColourBalance, 0x807060, 0, 0}, {kEffectThreshold, 128, 0, 0}, {kEffectMosaic, 3, 0, 0},
                {kEffectWave, 2, 30, 0},          {kEffectFillOrAlpha, 0x40302010, 0, kFillPixel},
                {kEffectNegative, 1, 0, 0},       {kEffectSaturation, 60, 0, 0},    {kEffectVerticalMirror, 0, 0, 0},
                {kEffectSepia, 0, 0, 0},          {kEffectSwirl, 300, 0, 0},
            };
            const auto& e = effects[static_cast<size_t>(s.value) % std::size(effects)];
            TreeNode* target = Node(s.a);
            TreeNode* second = Node(s.b);
            const LayerImage* image = LayerImageOf(target);
            // The command makes a missing second layer and refuses a copy without one.
            if (!image || (!second && e.code == kEffectCopy)) break;
            // The whole image, as the command gives it without a rectangle.
            const int32_t layers = second && (e.code == kEffectCopy || s.second % 2) ? 1 : 0;
            ApplyPixelEffect(e.code, target, second, 0, 0, image->width - 1, image->height - 1, e.v, e.w, layers,
                             e.mode);
            break;
        }
        case Op::kResize: {
            const int32_t methods[] = {kResampleNearest,  kResampleBilinear, kResampleBicubic,  kResampleLinearSuper,
                                       kResamplePoint2x4, kResamplePoint2x2, kResampleBoxShrink, kResampleSinc};
            const LayerImage* image = LayerImageOf(Node(s.a));
            if (!image) break;
            ResizeLayerFromSource(Node(s.a), Node(s.b), 0, 0, (image->width - 1) * 100, (image->height - 1) * 100,
                                  100 * (1 + s.x % 5 + (s.x < 0 ? 5 : 0)), 100 * (1 + s.c % 6), s.second % 2,
                                  methods[static_cast<size_t>(s.value) % std::size(methods)]);
            break;
        }
        case Op::kRotate:
            RotateLayerFromSource(Node(s.a), Node(s.b), 0, 0, 0, 0, s.value * 45 / 32, s.second % 2,
                                  s.c % 2 ? kRotateClearOutside : kRotateKeepOutside);
            break;
        case Op::kBlend:
            switch (s.value % 6) {
            case 0: BlendLayerOnto(Node(s.a), Node(s.b), s.x, s.y); break;
            case 1: BlendLayerOntoWithDestOpacity(Node(s.a), Node(s.b), s.x, s.y); break;
            case 2: BlendLayerWithOpacity(Node(s.a), Node(s.b), Node(s.c), s.x, s.y, s.value); break;
            case 3: CrossfadeLayersByMask(Node(s.a), Node(s.b), Node(s.c), Node(s.second), s.x, s.y, s.value, 64); break;
            case 4: KeepDifferingPixels(Node(s.a), Node(s.b), s.x, s.y); break;
            default: KeepEqualPixels(Node(s.a), Node(s.b), s.x, s.y); break;
            }
            break;
        case Op::kTrimOrCanvas:
            if (s.value % 2)
                TrimTransparentBorders(Node(s.a), Node(s.b), s.second % 2, s.c % 16);
            else
                ResizeLayerCanvas(Node(s.a), Node(s.b), s.second % 2, s.x % 4, s.y % 4, s.c % 3 - 1, s.b % 3 - 1);
            break;
        case Op::kSwap:
            SwapLayers(Node(s.a), Node(s.b), s.second);
            break;
        case Op::kEncode:
            if (const LayerImage* image = LayerImageOf(Node(s.a))) {
                std::vector<uint8_t> file;
                if (s.second == 0) EncodeLayerAsBmp(*image, &file);
                if (s.second == 1) EncodeLayerAsPng(*image, 1, &file);
                if (s.second == 2) EncodeLayerAsJpeg(*image, 50, &file);
            }
            break;
        case Op::kFrame:
        case Op::kWholeFrame: {
            CommitPendingLayerProperties();
            TreeNode* screen = Screen();
            LayerImage& image = Img(screen);
            if (s.op == Op::kWholeFrame) {
                image.wholeImageFlag = 1;
                image.dirtyFlag = 1;
                image.dirtyRect = {0, 0, image.width - 1, image.height - 1};
            }
            ComposeLayerTree(screen, 0, 0);
            break;
        }
        case Op::kCount:
            break;
        }
    }

    // Every image with pixels has a buffer that holds them (and its spare bytes).
    std::string CheckBuffers(TreeNode* node) {
        for (TreeNode* n = node; n; n = n->nextSibling) {
            const LayerImage* image = LayerImageOf(n);
            if (image && ShowsPixels(*image) &&
                malloc_usable_size(image->pixels) < PixelBufferBytes(image->width, image->height)) {
                return std::string("the image of ") + (n->name ? n->name : "") + " (" + std::to_string(image->width) +
                       " x " + std::to_string(image->height) + ") has a buffer of " +
                       std::to_string(malloc_usable_size(image->pixels)) + " bytes";
            }
            if (n->kind == kNodeFolder) {
                const std::string inner = CheckBuffers(n->firstChild);
                if (!inner.empty()) return inner;
            }
        }
        return {};
    }

    // After a whole composition: nothing outside the places of the screen's
    // layers, and the screen's spare bytes (cleared when its canvas was made)
    // still 0.
    std::string CheckScreen() {
        const LayerImage& screen = Img(Screen());
        if (!ShowsPixels(screen)) return {};
        const size_t image = 4 * static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height);
        for (size_t i = image; i < PixelBufferBytes(screen.width, screen.height); ++i)
            if (screen.pixels[i] != 0) return "the screen's spare byte " + std::to_string(i - image) + " was written";
        for (int32_t y = 0; y < screen.height; ++y)
            for (int32_t x = 0; x < screen.width; ++x) {
                bool covered = false;
                for (TreeNode* k = Screen()->firstChild; k && !covered; k = k->nextSibling) {
                    const LayerImage* child = LayerImageOf(k);
                    covered = child && ShowsPixels(*child) && x >= child->x && y >= child->y &&
                              x < child->x + child->width && y < child->y + child->height;
                }
                if (!covered && PixelOf(screen, x, y) != 0)
                    return "the screen's pixel " + std::to_string(x) + "," + std::to_string(y) +
                           " lies outside every layer and holds " + std::to_string(PixelOf(screen, x, y));
            }
        return {};
    }

    // A fresh tree: the screen layer and nothing else.
    void ResetTree() {
        DestroyLayerChildren(gLayerTreeRoot);
        Folder("W0", kScreenWidth, kScreenHeight);
        ResetLayerDirtyRects();
        gQuitRequested = 0;
    }

    // Runs the steps on a fresh tree; "" when every check held, else what
    // failed first and at which step.
    std::string RunSequence(const std::vector<Step>& steps) {
        ResetTree();
        ResetErrorReports();
        ClearRecordedDialogs();
        std::vector<std::set<int>> allowed;
        std::string failure;
        size_t failedAt = steps.size();
        StderrToFile reports(ReportFile());
        for (size_t i = 0; i < steps.size() && failure.empty(); ++i) {
            const Step& s = steps[i];
            allowed.push_back(AllowedReports(s));
            // Marks which step the reports that follow belong to.
            std::fprintf(stderr, "step %zu\n", i);
            std::fflush(stderr);
            Apply(s);
            gQuitRequested = 0;
            failure = CheckBuffers(gLayerTreeRoot->firstChild);
            if (failure.empty() && s.op == Op::kFolderSize && !allowed.back().count(100010) &&
                !allowed.back().count(104030)) {
                // A folder given a size keeps it as given, 0 and negative included.
                const char* path = kFolders[s.a % std::size(kFolders)];
                const LayerImage* image = LayerImageOf(QuietFind(Resolved(path), kNodeFolder));
                if (image && !TooHeavy(image, s) &&
                    ((s.widthGiven && image->width != s.width) || (s.heightGiven && image->height != s.height)))
                    failure = std::string("the folder ") + path + " is " + std::to_string(image->width) + " x " +
                              std::to_string(image->height);
            }
            if (failure.empty() && s.op == Op::kWholeFrame) failure = CheckScreen();
            if (s.op == Op::kFrame || s.op == Op::kWholeFrame) ResetLayerDirtyRects();
            if (!failure.empty()) failedAt = i;
        }
        // The reports, each under the step it came from.
        std::istringstream lines(reports.Finish());
        size_t step = 0;
        for (std::string line; std::getline(lines, line);) {
            size_t at = 0;
            if (std::sscanf(line.c_str(), "step %zu", &at) == 1) step = at;
            int number = 0;
            if (std::sscanf(line.c_str(), "qorvel: error %d", &number) != 1 || step >= failedAt) continue;
            // A path through a missing folder is reported wherever a step
            // looks one up, whatever the sizes.
            if (number != 100230 && allowed[step].count(number) == 0) {
                failedAt = step;
                failure = "report " + std::to_string(number);
            }
        }
        if (failure.empty()) return {};
        return "step " + std::to_string(failedAt) + " (" + Describe(steps[failedAt]) + "): " + failure;
    }

    // The shortest sequence found that still fails, by dropping one step at a
    // time while the failure stays.
    std::vector<Step> Shrink(std::vector<Step> steps) {
        for (bool shorter = true; shorter;) {
            shorter = false;
            for (size_t i = 0; i < steps.size(); ++i) {
                std::vector<Step> without = steps;
                without.erase(without.begin() + static_cast<ptrdiff_t>(i));
                if (!RunSequence(without).empty()) {
                    steps = std::move(without);
                    shorter = true;
                    --i;
                }
            }
        }
        return steps;
    }
};

TEST_F(LayerSizeSequences, EveryStepKeepsTheLayersSafe) {
    std::printf("the steps' standard error goes to %s while a sequence runs\n", ReportFile().c_str());
    std::fflush(stdout);
    const char* asked = std::getenv("QORVEL_LAYER_SIZE_SEQUENCES");
    const int sequences = asked ? std::atoi(asked) : 200;
    constexpr int kSteps = 50;
    for (int n = 0; n < sequences; ++n) {
        std::mt19937 random(0x51ce + static_cast<unsigned>(n));
        std::vector<Step> steps;
        for (int i = 0; i < kSteps; ++i) steps.push_back(DrawStep(random));
        const std::string failure = RunSequence(steps);
        if (failure.empty()) continue;
        const std::vector<Step> shortest = Shrink(steps);
        std::string listing;
        for (const Step& s : shortest) listing += "  " + Describe(s) + "\n";
        ADD_FAILURE() << "sequence " << n << ": " << failure << "\nshortest failing form (" << shortest.size()
                      << " steps): " << RunSequence(shortest) << "\n" << listing;
        return;
    }
}

}  // namespace
}  // namespace layer_size_sequences
