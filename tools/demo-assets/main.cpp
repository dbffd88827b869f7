// qv-demo-assets OUT-FOLDER: draws the demo game's images and synthesises its
// sounds. Everything is computed from fixed formulas, so two runs write the
// same files.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "tools/demo-assets/asset_writers.h"
#include "tools/lib/anim_writer.h"
#include "tools/lib/movie_writer.h"

namespace {

constexpr int kGameWidth = 640;
constexpr int kGameHeight = 480;
constexpr double kPi = 3.14159265358979323846;

struct Color {
    double r, g, b;
};

Color Mix(Color a, Color b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

uint8_t ToByte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

void Put(RgbaImage& image, int x, int y, Color c, double alpha = 255) {
    uint8_t* p = image.At(x, y);
    p[0] = ToByte(c.r);
    p[1] = ToByte(c.g);
    p[2] = ToByte(c.b);
    p[3] = ToByte(alpha);
}

// Paints colour c over the pixel with coverage a (0..1), "over" compositing in straight alpha.
void Blend(RgbaImage& image, int x, int y, Color c, double a) {
    if (a <= 0 || x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    a = std::min(a, 1.0);
    uint8_t* p = image.At(x, y);
    double da = p[3] / 255.0;
    double oa = a + da * (1 - a);
    auto channel = [&](uint8_t d, double s) { return (s * a + d * da * (1 - a)) / oa; };
    p[0] = ToByte(channel(p[0], c.r));
    p[1] = ToByte(channel(p[1], c.g));
    p[2] = ToByte(channel(p[2], c.b));
    p[3] = ToByte(oa * 255);
}

// Coverage of a pixel by a shape given its signed distance (negative inside): one pixel of soft edge.
double Coverage(double distance) { return std::clamp(0.5 - distance, 0.0, 1.0); }

void FillEllipse(RgbaImage& image, double cx, double cy, double rx, double ry, Color c, double alpha = 1.0) {
    for (int y = std::max(0, int(cy - ry - 2)); y < std::min(image.height, int(cy + ry + 2)); ++y)
        for (int x = std::max(0, int(cx - rx - 2)); x < std::min(image.width, int(cx + rx + 2)); ++x) {
            double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            double d = (std::sqrt(dx * dx + dy * dy) - 1.0) * std::min(rx, ry);
            Blend(image, x, y, c, Coverage(d) * alpha);
        }
}

// A rectangle with rounded corners of radius r.
double RoundRectDistance(double px, double py, double left, double top, double right, double bottom, double r) {
    double cx = std::clamp(px, left + r, right - r), cy = std::clamp(py, top + r, bottom - r);
    return std::hypot(px - cx, py - cy) - r;
}

void FillRoundRect(RgbaImage& image, double left, double top, double right, double bottom, double r, Color c,
                   double alpha = 1.0) {
    for (int y = std::max(0, int(top) - 1); y < std::min(image.height, int(bottom) + 2); ++y)
        for (int x = std::max(0, int(left) - 1); x < std::min(image.width, int(right) + 2); ++x)
            Blend(image, x, y, c, Coverage(RoundRectDistance(x + 0.5, y + 0.5, left, top, right, bottom, r)) * alpha);
}

// A small deterministic hash for scattered details (stars, grass).
double Hash(int a, int b) {
    uint32_t h = static_cast<uint32_t>(a) * 73856093u ^ static_cast<uint32_t>(b) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (h & 0xFFFFFF) / double(0x1000000);
}

// Title: a dusk gradient with soft rings.
RgbaImage DrawTitle() {
    RgbaImage image(kGameWidth, kGameHeight);
    for (int y = 0; y < kGameHeight; ++y)
        for (int x = 0; x < kGameWidth; ++x) {
            double t = y / double(kGameHeight - 1);
            Color c = Mix({24, 20, 60}, {180, 90, 120}, t);
            double ring = std::sin(std::hypot(x - 320.0, y - 200.0) / 18.0) * 0.5 + 0.5;
            c = Mix(c, {255, 220, 200}, ring * 0.08);
            Put(image, x, y, c);
        }
    FillRoundRect(image, 120, 150, 520, 250, 24, {255, 255, 255}, 0.12);
    return image;
}

// Scene 1: a day sky over green hills.
RgbaImage DrawMeadow() {
    RgbaImage image(kGameWidth, kGameHeight);
    for (int y = 0; y < kGameHeight; ++y)
        for (int x = 0; x < kGameWidth; ++x) {
            Color c = Mix({90, 150, 230}, {200, 230, 250}, y / 300.0);
            double hill1 = 300 + 30 * std::sin(x / 90.0) + 12 * std::sin(x / 31.0 + 1);
            double hill2 = 350 + 22 * std::sin(x / 70.0 + 2.0);
            if (y > hill1) c = Mix({110, 170, 90}, {70, 130, 60}, (y - hill1) / 120.0);
            if (y > hill2) c = Mix({80, 150, 60}, {40, 100, 40}, (y - hill2) / 130.0);
            if (y > hill2 + 4 && Hash(x, y) < 0.03) c = Mix(c, {230, 240, 120}, 0.8);
            Put(image, x, y, c);
        }
    for (int i = 0; i < 3; ++i) {  // clouds
        double cx = 120 + i * 200, cy = 80 + 20 * i;
        FillEllipse(image, cx, cy, 60, 22, {255, 255, 255}, 0.9);
        FillEllipse(image, cx + 35, cy - 12, 40, 22, {255, 255, 255}, 0.9);
        FillEllipse(image, cx - 30, cy - 6, 34, 18, {255, 255, 255}, 0.9);
    }
    return image;
}

// Scene 2: a night sky with a moon and stars.
RgbaImage DrawNight() {
    RgbaImage image(kGameWidth, kGameHeight);
    for (int y = 0; y < kGameHeight; ++y)
        for (int x = 0; x < kGameWidth; ++x) {
            Color c = Mix({8, 10, 40}, {50, 40, 90}, y / double(kGameHeight));
            if (Hash(x, y + 7) < 0.002) c = {255, 255, 230};
            double ground = 380 + 14 * std::sin(x / 55.0);
            if (y > ground) c = Mix({20, 30, 40}, {5, 10, 15}, (y - ground) / 100.0);
            Put(image, x, y, c);
        }
    // A crescent: the moon's disc without the part a second disc covers.
    for (int y = 50; y < 150; ++y)
        for (int x = 450; x < 550; ++x) {
            double moon = Coverage(std::hypot(x + 0.5 - 500, y + 0.5 - 100) - 46);
            double shadow = Coverage(std::hypot(x + 0.5 - 520, y + 0.5 - 90) - 40);
            Blend(image, x, y, {250, 245, 210}, moon * (1 - shadow));
        }
    return image;
}

// The character: a simple figure with soft, transparent edges.
RgbaImage DrawCharacter() {
    RgbaImage image(240, 400);
    Color hair{70, 40, 90}, skin{250, 220, 200}, dress{200, 70, 90}, trim{255, 230, 240};
    FillEllipse(image, 120, 96, 78, 84, hair);                 // hair behind
    FillRoundRect(image, 52, 100, 188, 250, 40, hair);         // long hair
    for (int y = 170; y < 400; ++y) {                          // dress, widening downward
        double half = 40 + (y - 170) * 0.33;
        for (int x = 0; x < 240; ++x) {
            double d = std::abs(x + 0.5 - 120) - half;
            Blend(image, x, y, Mix(dress, {150, 40, 70}, (y - 170) / 230.0), Coverage(d));
        }
    }
    FillRoundRect(image, 80, 170, 160, 190, 8, trim);          // collar
    FillEllipse(image, 120, 110, 56, 64, skin);                // face
    FillRoundRect(image, 64, 50, 176, 96, 30, hair);           // fringe
    FillEllipse(image, 98, 118, 7, 10, {60, 40, 80});          // eyes
    FillEllipse(image, 142, 118, 7, 10, {60, 40, 80});
    FillEllipse(image, 96, 114, 2.5, 3, {255, 255, 255});
    FillEllipse(image, 140, 114, 2.5, 3, {255, 255, 255});
    FillEllipse(image, 120, 148, 9, 4, {220, 110, 120});       // mouth
    FillEllipse(image, 86, 138, 10, 5, {255, 160, 170}, 0.5);  // cheeks
    FillEllipse(image, 154, 138, 10, 5, {255, 160, 170}, 0.5);
    return image;
}

// A warm light drawn with an additive blend: black adds nothing.
RgbaImage DrawGlow() {
    RgbaImage image(kGameWidth, kGameHeight);
    for (int y = 0; y < kGameHeight; ++y)
        for (int x = 0; x < kGameWidth; ++x) {
            double d = std::hypot(x - 500.0, y - 100.0) / 260.0;
            double v = std::max(0.0, 1.0 - d);
            v = v * v;
            Put(image, x, y, {255 * v * 0.55, 200 * v * 0.45, 120 * v * 0.3});
        }
    return image;
}

// Grey mask for the wipe: bright at the left, dark at the right, with a wave,
// so raising the mask progress reveals the layer from left to right.
RgbaImage DrawWipeMask() {
    RgbaImage image(kGameWidth, kGameHeight);
    for (int y = 0; y < kGameHeight; ++y)
        for (int x = 0; x < kGameWidth; ++x) {
            double v = 255.0 * (1.0 - (x + 24 * std::sin(y / 40.0) + 24) / (kGameWidth + 48.0));
            Put(image, x, y, {v, v, v});
        }
    return image;
}

// The message window: a translucent rounded panel.
RgbaImage DrawMessageWindow() {
    RgbaImage image(600, 140);
    FillRoundRect(image, 1, 1, 599, 139, 16, {20, 24, 60}, 0.78);
    FillRoundRect(image, 6, 6, 594, 134, 12, {60, 70, 140}, 0.25);
    return image;
}

// The transparent layer the message text is typed into.
RgbaImage DrawTextArea() { return RgbaImage(568, 112); }

// A star that flies across the title and is kept in the save data.
RgbaImage DrawStar() {
    RgbaImage image(48, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            double dx = x + 0.5 - 24, dy = y + 0.5 - 24;
            // Five points: the radius runs from 22 at a point to 9 between two points.
            double angle = std::atan2(dy, dx) + kPi / 2 + 2 * kPi;
            double segment = std::fmod(angle, 2 * kPi / 5) / (2 * kPi / 5);
            double radius = 9 + 13 * std::abs(1 - 2 * segment);
            double d = (std::hypot(dx, dy) - radius) * 0.8;
            Blend(image, x, y, Mix({255, 240, 120}, {255, 170, 40}, std::hypot(dx, dy) / 22.0), Coverage(d));
        }
    return image;
}

// The badge kept in the save data: opaque, since a layer comes back from save
// data with its pixels and size only (its record, and so its alpha flag, is new).
RgbaImage DrawBadge() {
    RgbaImage image(88, 88);
    for (int y = 0; y < 88; ++y)
        for (int x = 0; x < 88; ++x) {
            bool border = x < 3 || y < 3 || x >= 85 || y >= 85;
            Put(image, x, y, border ? Color{230, 190, 90} : Mix({30, 40, 100}, {60, 50, 130}, y / 88.0));
        }
    RgbaImage star = DrawStar();
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            const uint8_t* p = star.At(x, y);
            Blend(image, x + 20, y + 20, {double(p[0]), double(p[1]), double(p[2])}, p[3] / 255.0);
        }
    return image;
}

// The scene marks in the top-right corner: one filled dot per moment of the demo.
RgbaImage DrawMark(int which) {
    RgbaImage image(52, 16);
    for (int i = 0; i < 3; ++i) {
        Color c = i == which ? Color{255, 255, 255} : Color{140, 140, 160};
        FillEllipse(image, 8 + i * 18, 8, i == which ? 6 : 4, i == which ? 6 : 4, c, i == which ? 1.0 : 0.6);
    }
    return image;
}

// The marks of the later moments: the first row stays grey and a second row
// below it holds the filled dot, so the first three marks keep their look.
RgbaImage DrawSecondRowMark(int which) {
    RgbaImage image(52, 34);
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 3; ++i) {
            const bool filled = row == 1 && i == which;
            Color c = filled ? Color{255, 255, 255} : Color{140, 140, 160};
            FillEllipse(image, 8 + i * 18, 8 + row * 18, filled ? 6 : 4, filled ? 6 : 4, c, filled ? 1.0 : 0.6);
        }
    return image;
}

// The animation: a lantern's flame swelling over eight frames on an opaque
// dusk-blue card, so a frame shown in the window can be compared pixel for
// pixel with the same layer exported to a picture file.
bool WriteLanternAnimation(const std::string& path) {
    constexpr int kWidth = 96, kHeight = 96, kFrames = 8;
    std::vector<AnimFrameImage> frames;
    for (int f = 0; f < kFrames; ++f) {
        RgbaImage image(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) Put(image, x, y, Mix({30, 40, 90}, {70, 60, 120}, y / double(kHeight)));
        const double radius = 12 + 3.5 * f;
        FillEllipse(image, kWidth / 2, kHeight / 2 + 6, radius * 0.7, radius, {255, 190, 80}, 1.0);
        FillEllipse(image, kWidth / 2, kHeight / 2 + 10, radius * 0.35, radius * 0.5, {255, 250, 220}, 1.0);
        AnimFrameImage frame;
        frame.width = kWidth;
        frame.height = kHeight;
        frame.bgra.resize(image.pixels.size());
        for (size_t i = 0; i < image.pixels.size(); i += 4) {
            frame.bgra[i] = image.pixels[i + 2];
            frame.bgra[i + 1] = image.pixels[i + 1];
            frame.bgra[i + 2] = image.pixels[i];
            frame.bgra[i + 3] = 255;
        }
        frames.push_back(std::move(frame));
    }
    std::vector<uint8_t> bytes;
    std::string error;
    AnimWriterOptions options;
    if (!BuildAnimFile(frames, options, &bytes, &error)) {
        fprintf(stderr, "the animation: %s\n", error.c_str());
        return false;
    }
    FILE* f = fopen(path.c_str(), "wb");
    bool ok = f && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f && fclose(f) != 0) ok = false;
    if (!ok) fprintf(stderr, "cannot write %s\n", path.c_str());
    return ok;
}

// The movie between the scenes: three seconds of the four colour bars with a
// 440 Hz tone. Movies are read from the disk, never from the pack: it goes
// into its own folder, which the build keeps out of the pack.
bool WriteBarsMovie(const std::string& folder) {
    mkdir(folder.c_str(), 0777);
    MovieWriterOptions options;
    options.width = 320;
    options.height = 240;
    options.framesPerSecond = 10;
    options.frameCount = 30;
    options.toneHz = 440;
    options.amplitude = 8000;
    std::string error;
    if (!WriteMovieFile(folder + "/bars.avi", options, &error)) {
        fprintf(stderr, "the movie: %s\n", error.c_str());
        return false;
    }
    return true;
}

// Music: four bars of a soft chord progression with an arpeggio, 8 s, looping cleanly.
PcmSound MakeMusic() {
    PcmSound sound;
    const int rate = sound.rate;
    const double seconds = 8.0;
    const int frames = static_cast<int>(seconds * rate);
    sound.samples.resize(static_cast<size_t>(frames) * 2);
    // C, A minor, F, G as MIDI notes
    const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    auto frequency = [](double note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); };
    for (int i = 0; i < frames; ++i) {
        double t = i / double(rate);
        int bar = std::min(3, static_cast<int>(t / 2.0));
        double inBar = t - bar * 2.0;
        double left = 0, right = 0;
        for (int n = 0; n < 3; ++n) {  // a pad: steady, so its level follows the volume alone
            double f = frequency(chords[bar][n] - 12);
            double v = 0.09 * std::sin(2 * kPi * f * t) + 0.03 * std::sin(4 * kPi * f * t);
            left += v;
            right += v;
        }
        int step = static_cast<int>(inBar / 0.25);  // eighth notes at 120 bpm
        double inStep = inBar - step * 0.25;
        int note = chords[bar][step % 3] + 12 * (step / 3 % 2);
        double pluck = 0.22 * std::exp(-inStep * 9.0) * std::sin(2 * kPi * frequency(note) * t);
        double pan = (step % 2) ? 0.7 : 0.3;
        left += pluck * (1 - pan) * 2 * 0.7;
        right += pluck * pan * 2 * 0.7;
        // Short ramps at the bar edges keep the chord changes and the loop point click-free.
        double edge = std::min({1.0, inBar / 0.01, (2.0 - inBar) / 0.01});
        sound.samples[i * 2] = static_cast<int16_t>(std::clamp(left * edge, -1.0, 1.0) * 32767);
        sound.samples[i * 2 + 1] = static_cast<int16_t>(std::clamp(right * edge, -1.0, 1.0) * 32767);
    }
    return sound;
}

// The advance sound: a short bright blip.
PcmSound MakeClick() {
    PcmSound sound;
    sound.channels = 1;
    const int frames = sound.rate * 12 / 100;
    sound.samples.resize(frames);
    for (int i = 0; i < frames; ++i) {
        double t = i / double(sound.rate);
        double f = 1400 - 4000 * t;
        double v = 0.5 * std::exp(-t * 40) * std::sin(2 * kPi * f * t) * std::min(1.0, t / 0.002);
        sound.samples[i] = static_cast<int16_t>(v * 32767);
    }
    return sound;
}

}  // namespace

int main(int argc, char** argv) {
    // An option-like argument ("--help") is no folder to write the demo into.
    if (argc != 2 || argv[1][0] == '-' || argv[1][0] == 0) {
        fprintf(stderr, "usage: %s OUT-FOLDER\n", argv[0]);
        return 2;
    }
    std::string out = argv[1];
    mkdir(out.c_str(), 0777);
    out += "/";
    bool ok = WritePngFile(out + "title.png", DrawTitle(), false) &&
              WritePngFile(out + "meadow.png", DrawMeadow(), false) &&
              WritePngFile(out + "night.png", DrawNight(), false) &&
              WritePngFile(out + "chara.png", DrawCharacter(), true) &&
              WritePngFile(out + "glow.png", DrawGlow(), false) &&
              WritePngFile(out + "wipe.png", DrawWipeMask(), false) &&
              WritePngFile(out + "window.png", DrawMessageWindow(), true) &&
              WritePngFile(out + "textarea.png", DrawTextArea(), true) &&
              WritePngFile(out + "star.png", DrawStar(), true) &&
              WritePngFile(out + "badge.png", DrawBadge(), false) &&
              WritePngFile(out + "mark1.png", DrawMark(0), true) &&
              WritePngFile(out + "mark2.png", DrawMark(1), true) &&
              WritePngFile(out + "mark3.png", DrawMark(2), true) &&
              WritePngFile(out + "mark4.png", DrawSecondRowMark(0), true) &&
              WritePngFile(out + "mark5.png", DrawSecondRowMark(1), true) &&
              WritePngFile(out + "mark6.png", DrawSecondRowMark(2), true) &&
              WriteLanternAnimation(out + "lantern.anm") && WriteBarsMovie(out + "movie") &&
              WriteOggVorbisFile(out + "music.ogg", MakeMusic(), 0.3f) &&
              WriteWavFile(out + "click.wav", MakeClick());
    return ok ? 0 : 1;
}
