#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "common/Messages.h"
#include "digitise/TextReader.h"

namespace vq {
namespace {

class TesseractReader : public TextReader {
  public:
    TesseractReader() {
        // No dictionaries: labels are numbers, and a word list only pulls a misread digit
        // towards a word. The LSTM engine alone: Debian's English data has no other.
        const char* names[] = {"load_system_dawg", "load_freq_dawg",    "load_punc_dawg",
                               "load_number_dawg", "load_unambig_dawg", "load_bigram_dawg"};
        std::vector<std::string> keys(std::begin(names), std::end(names));
        std::vector<std::string> values(keys.size(), "0");
        // Tesseract prints its own complaints on stderr; an unreadable language is told
        // by Init's result and worded here.
        if (api_.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &keys, &values,
                      false) != 0)
            throw std::runtime_error(msg::kAutoNoOcrData);
        api_.SetVariable("debug_file", "/dev/null");
        // One block of lines: the labels come stacked one per line (digitise/AxisLabels.h).
        // The sparse-text mode would find them without stacking, but passes over labels of a
        // single digit.
        api_.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    }
    ~TesseractReader() override { api_.End(); }

    std::vector<ReadWord> Read(const GreyStrip& strip) override {
        std::vector<ReadWord> words;
        if (strip.width <= 0 || strip.height <= 0 ||
            strip.pixels.size() < static_cast<std::size_t>(strip.width) * strip.height)
            return words;
        api_.SetImage(strip.pixels.data(), strip.width, strip.height, 1, strip.width);
        // Labels printed small read better with the resolution stated: Tesseract scales
        // what it takes for a text height by it.
        api_.SetSourceResolution(300);
        if (api_.Recognize(nullptr) != 0) return words;
        std::unique_ptr<tesseract::ResultIterator> it(api_.GetIterator());
        if (!it) return words;
        const auto word = tesseract::RIL_WORD;
        const auto symbol = tesseract::RIL_SYMBOL;
        do {
            if (it->Empty(word)) continue;
            ReadWord w;
            it->BoundingBox(word, &w.box.left, &w.box.top, &w.box.right, &w.box.bottom);
            w.confidence = it->Confidence(word);
            do {
                std::unique_ptr<char[]> text(it->GetUTF8Text(symbol));
                if (!text) continue;
                ReadGlyph g;
                g.text = text.get();
                it->BoundingBox(symbol, &g.box.left, &g.box.top, &g.box.right, &g.box.bottom);
                w.glyphs.push_back(std::move(g));
                if (it->IsAtFinalElement(word, symbol)) break;
            } while (it->Next(symbol));
            w.text = MarkRaised(w.glyphs);
            words.push_back(std::move(w));
        } while (it->Next(word));
        return words;
    }

  private:
    // An exponent printed small and raised ("10" with a superscript "-3") reads as "10-3" or
    // "103"; the glyphs' boxes tell: a run of glyphs whose feet stand clearly above the
    // word's baseline and that are clearly smaller than its tallest glyph is marked with '^'.
    static std::string MarkRaised(const std::vector<ReadGlyph>& glyphs) {
        std::string out;
        if (glyphs.empty()) return out;
        int base = 0, tall = 0;
        for (const ReadGlyph& g : glyphs) {
            base = std::max(base, g.box.bottom);
            tall = std::max(tall, g.box.Height());
        }
        bool raised = false;
        bool seenFull = false;
        for (const ReadGlyph& g : glyphs) {
            // A minus sign is short and sits mid-height anyway: judge it by its top, which
            // for a raised minus lies in the upper third of the line.
            const bool minus = g.text == "-" || g.text == "\xE2\x88\x92";
            const bool up =
                minus ? (g.box.bottom <= base - tall / 2 && g.box.top < base - tall * 2 / 3)
                      : (g.box.bottom <= base - tall / 4 && g.box.Height() * 4 < tall * 3);
            if (up && seenFull && !raised) out += '^';
            raised = up && seenFull;
            if (!up) seenFull = true;
            out += g.text;
        }
        return out;
    }

    tesseract::TessBaseAPI api_;
};

}  // namespace

std::unique_ptr<TextReader> MakeTesseractReader() { return std::make_unique<TesseractReader>(); }

}  // namespace vq
