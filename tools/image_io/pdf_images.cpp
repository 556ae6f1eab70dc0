// PDF pages by what they draw: a page that is one image (a scan) is decoded from the file at the
// image's own pixels, with no resampling; any other page is rendered (pdf_pages), at the
// resolution of its largest image when it has images, else at the caller's text resolution.
// The file is read once through libqpdf, its pages' content streams as they are asked for.
// libqpdf's headers ask which of its pointer types the caller uses: the standard ones.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "image.h"

namespace velmora::cli {
namespace {

// An affine map [a b c d e f] of PDF user space, as the cm operator composes it.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// m applied first, then n.
Matrix then(const Matrix& m, const Matrix& n) {
    return {m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d,       m.c * n.a + m.d * n.c,
            m.c * n.b + m.d * n.d, m.e * n.a + m.f * n.c + n.e, m.e * n.b + m.f * n.d + n.f};
}

// One image the page draws, with the map from its unit square to the page.
struct Placed {
    QPDFObjectHandle image;
    Matrix where;
};

// The page's drawing, as far as it matters here: the images placed, and whether anything else
// is painted (visible text, paths, shadings, inline images, forms too deeply nested).
struct Drawing {
    std::vector<Placed> images;
    bool other = false;
    std::int64_t work = 0;  // operators read and forms entered so far
};

constexpr int deepest_form = 8;
// The most operators (a form entered counts as many) a page is read for. A page drawing more
// (forms nested and each drawn many times: 10 deep and 10 wide are 10^10 operators in a few
// hundred bytes) is rendered, where the child's limits bound it; what it draws is then judged
// by the part read.
constexpr std::int64_t most_work = 200'000;
constexpr std::int64_t form_work = 100;

// Reads a content stream's operators, keeping the graphics state's matrix and the text render
// mode; forms are followed with their own matrix and resources.
class Walker : public QPDFObjectHandle::ParserCallbacks {
  public:
    Walker(Drawing& drawing, QPDFObjectHandle resources, const Matrix& base, int depth,
           std::set<QPDFObjGen>& open_forms)
        : drawing_(drawing), resources_(resources), depth_(depth), open_forms_(open_forms) {
        state_.push_back(base);
    }

    void handleObject(QPDFObjectHandle object) override {
        if (drawing_.work > most_work) return;
        if (!object.isOperator()) {
            operands_.push_back(object);
            return;
        }
        if (++drawing_.work > most_work) {
            drawing_.other = true;
            operands_.clear();
            return;
        }
        operate(object.getOperatorValue());
        operands_.clear();
    }

    void handleEOF() override {}

  private:
    double number(std::size_t i) {
        return i < operands_.size() && operands_[i].isNumber() ? operands_[i].getNumericValue()
                                                               : 0.0;
    }

    void operate(const std::string& op) {
        static const std::set<std::string> painting = {"f", "F", "f*", "B",  "B*", "b", "b*",
                                                       "S", "s", "sh", "BI", "ID", "EI"};
        static const std::set<std::string> showing = {"Tj", "TJ", "'", "\""};
        if (op == "q") {
            state_.push_back(state_.back());
        } else if (op == "Q") {
            if (state_.size() > 1) state_.pop_back();
        } else if (op == "cm" && operands_.size() == 6) {
            state_.back() =
                then(Matrix{number(0), number(1), number(2), number(3), number(4), number(5)},
                     state_.back());
        } else if (op == "Tr" && operands_.size() == 1) {
            render_mode_ = static_cast<int>(number(0));
        } else if (showing.count(op) != 0) {
            // Mode 3 is invisible text (a scan's text layer), 7 only clips.
            if (render_mode_ != 3 && render_mode_ != 7) drawing_.other = true;
        } else if (painting.count(op) != 0) {
            drawing_.other = true;
        } else if (op == "Do" && operands_.size() == 1 && operands_[0].isName()) {
            draw(operands_[0].getName());
        }
    }

    void draw(const std::string& name) {
        QPDFObjectHandle xobjects =
            resources_.isDictionary() ? resources_.getKey("/XObject") : QPDFObjectHandle();
        if (!xobjects.isDictionary()) return;
        QPDFObjectHandle xobject = xobjects.getKey(name);
        if (!xobject.isStream()) return;
        QPDFObjectHandle dict = xobject.getDict();
        QPDFObjectHandle subtype = dict.getKey("/Subtype");
        if (subtype.isName() && subtype.getName() == "/Image") {
            drawing_.images.push_back({xobject, state_.back()});
            return;
        }
        if (!subtype.isName() || subtype.getName() != "/Form") return;
        const QPDFObjGen id = xobject.getObjGen();
        drawing_.work += form_work;
        if (depth_ >= deepest_form || open_forms_.count(id) != 0 || drawing_.work > most_work) {
            drawing_.other = true;
            return;
        }
        Matrix form;
        QPDFObjectHandle matrix = dict.getKey("/Matrix");
        if (matrix.isArray() && matrix.getArrayNItems() == 6) {
            double v[6];
            for (int i = 0; i < 6; ++i) {
                QPDFObjectHandle item = matrix.getArrayItem(i);
                v[i] = item.isNumber() ? item.getNumericValue() : 0.0;
            }
            form = {v[0], v[1], v[2], v[3], v[4], v[5]};
        }
        QPDFObjectHandle resources = dict.getKey("/Resources");
        open_forms_.insert(id);
        Walker inner(drawing_, resources.isDictionary() ? resources : resources_,
                     then(form, state_.back()), depth_ + 1, open_forms_);
        QPDFObjectHandle::parseContentStream(xobject, &inner);
        open_forms_.erase(id);
    }

    Drawing& drawing_;
    QPDFObjectHandle resources_;
    int depth_;
    std::set<QPDFObjGen>& open_forms_;
    std::vector<Matrix> state_;
    std::vector<QPDFObjectHandle> operands_;
    int render_mode_ = 0;
};

long long int_key(QPDFObjectHandle dict, const char* key, long long fallback) {
    QPDFObjectHandle value = dict.getKey(key);
    return value.isInteger() ? value.getIntValue() : fallback;
}

bool bool_key(QPDFObjectHandle dict, const char* key) {
    QPDFObjectHandle value = dict.getKey(key);
    return value.isBool() && value.getBoolValue();
}

// The image's filters, last one last; empty when it has none.
std::vector<std::string> filters_of(QPDFObjectHandle dict) {
    std::vector<std::string> names;
    QPDFObjectHandle filter = dict.getKey("/Filter");
    if (filter.isName()) names.push_back(filter.getName());
    if (filter.isArray()) {
        for (int i = 0; i < filter.getArrayNItems(); ++i) {
            QPDFObjectHandle item = filter.getArrayItem(i);
            names.push_back(item.isName() ? item.getName() : std::string());
        }
    }
    return names;
}

// The decode parameters of the last filter.
QPDFObjectHandle last_parms(QPDFObjectHandle dict) {
    QPDFObjectHandle parms = dict.getKey("/DecodeParms");
    if (parms.isArray() && parms.getArrayNItems() > 0) {
        parms = parms.getArrayItem(parms.getArrayNItems() - 1);
    }
    return parms.isDictionary() ? parms : QPDFObjectHandle::newDictionary();
}

// A colour space the decoder maps to gray or RGB: its components and how to convert them.
struct Colours {
    enum Family { gray, rgb, cmyk, indexed, unsupported } family = unsupported;
    int components = 0;
    // indexed: the base's family and components, and the table (hival + 1 entries).
    Family base = gray;
    int base_components = 0;
    int high = 0;
    std::string table;
};

Colours::Family device_family(QPDFObjectHandle space, int& components) {
    if (space.isName()) {
        const std::string name = space.getName();
        if (name == "/DeviceGray" || name == "/G" || name == "/CalGray") {
            components = 1;
            return Colours::gray;
        }
        if (name == "/DeviceRGB" || name == "/RGB" || name == "/CalRGB") {
            components = 3;
            return Colours::rgb;
        }
        if (name == "/DeviceCMYK" || name == "/CMYK") {
            components = 4;
            return Colours::cmyk;
        }
        return Colours::unsupported;
    }
    if (space.isArray() && space.getArrayNItems() >= 1 && space.getArrayItem(0).isName()) {
        const std::string head = space.getArrayItem(0).getName();
        if (head == "/CalGray" || head == "/CalRGB")
            return device_family(space.getArrayItem(0), components);
        if (head == "/ICCBased" && space.getArrayNItems() >= 2 &&
            space.getArrayItem(1).isStream()) {
            // The profile's own number of components; its colours are taken as the device's.
            const long long n = int_key(space.getArrayItem(1).getDict(), "/N", 0);
            if (n == 1) return device_family(QPDFObjectHandle::newName("/DeviceGray"), components);
            if (n == 3) return device_family(QPDFObjectHandle::newName("/DeviceRGB"), components);
            if (n == 4) return device_family(QPDFObjectHandle::newName("/DeviceCMYK"), components);
        }
    }
    return Colours::unsupported;
}

Colours colours_of(QPDFObjectHandle space) {
    Colours colours;
    colours.family = device_family(space, colours.components);
    if (colours.family != Colours::unsupported || !space.isArray() || space.getArrayNItems() != 4 ||
        !space.getArrayItem(0).isName()) {
        return colours;
    }
    const std::string head = space.getArrayItem(0).getName();
    if (head != "/Indexed" && head != "/I") return colours;
    colours.base = device_family(space.getArrayItem(1), colours.base_components);
    QPDFObjectHandle high = space.getArrayItem(2);
    QPDFObjectHandle table = space.getArrayItem(3);
    if (colours.base == Colours::unsupported || colours.base == Colours::indexed ||
        !high.isInteger() || high.getIntValue() < 0 || high.getIntValue() > 255) {
        return colours;
    }
    colours.high = static_cast<int>(high.getIntValue());
    if (table.isString()) {
        colours.table = table.getStringValue();
    } else if (table.isStream()) {
        const std::shared_ptr<Buffer> data = table.getStreamData(qpdf_dl_generalized);
        colours.table.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
    const std::size_t needed = static_cast<std::size_t>(colours.high + 1) * colours.base_components;
    if (colours.table.size() < needed) return colours;
    colours.family = Colours::indexed;
    colours.components = 1;
    return colours;
}

// The Decode array: per component, the value of sample 0 and of the largest sample; empty
// when absent or malformed (the defaults apply).
std::vector<double> decode_of(QPDFObjectHandle dict, int components) {
    QPDFObjectHandle decode = dict.getKey("/Decode");
    std::vector<double> values;
    if (!decode.isArray() || decode.getArrayNItems() != 2 * components) return values;
    for (int i = 0; i < 2 * components; ++i) {
        QPDFObjectHandle item = decode.getArrayItem(i);
        if (!item.isNumber()) return {};
        values.push_back(item.getNumericValue());
    }
    return values;
}

// Gray or RGB of one decoded colour, components in [0, 1].
void store_colour(Colours::Family family, const double* v, unsigned char* out) {
    const auto byte = [](double x) {
        return static_cast<unsigned char>(std::lround(std::clamp(x, 0.0, 1.0) * 255.0));
    };
    switch (family) {
        case Colours::gray:
            out[0] = byte(v[0]);
            break;
        case Colours::rgb:
            for (int k = 0; k < 3; ++k) out[k] = byte(v[k]);
            break;
        case Colours::cmyk:
            for (int k = 0; k < 3; ++k) out[k] = byte((1.0 - v[k]) * (1.0 - v[3]));
            break;
        default:
            break;
    }
}

// Samples (1, 2, 4, 8 or 16 bits, rows padded to bytes) in the image's colour space, to the
// tools' gray or RGB pixels.
Image unpack(const std::string& data, std::int32_t rows, std::int32_t cols, int bits,
             const Colours& colours, const std::vector<double>& decode) {
    const int n = colours.components;
    const std::size_t row_bytes = (static_cast<std::size_t>(cols) * n * bits + 7) / 8;
    if (data.size() < row_bytes * static_cast<std::size_t>(rows)) {
        throw ImageError("corrupt PDF (image data shorter than its size)");
    }
    const Colours::Family out_family =
        colours.family == Colours::indexed ? colours.base : colours.family;
    const int channels = out_family == Colours::gray ? 1 : 3;
    Image image = make_image(rows, cols, channels);
    const double top = static_cast<double>((1u << bits) - 1);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    double value[4];
    for (std::int32_t r = 0; r < rows; ++r) {
        const unsigned char* line = bytes + row_bytes * static_cast<std::size_t>(r);
        for (std::int32_t c = 0; c < cols; ++c) {
            for (int k = 0; k < n; ++k) {
                const std::size_t at = static_cast<std::size_t>(c) * n + k;
                std::uint32_t s = 0;
                if (bits == 8) {
                    s = line[at];
                } else if (bits == 16) {
                    s = (std::uint32_t{line[at * 2]} << 8) | line[at * 2 + 1];
                } else {
                    const std::size_t bit = at * static_cast<std::size_t>(bits);
                    s = (line[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                }
                if (colours.family == Colours::indexed) {
                    const double low = decode.empty() ? 0.0 : decode[0];
                    const double high = decode.empty() ? top : decode[1];
                    value[k] = low + s * (high - low) / top;
                } else {
                    const double low = decode.empty() ? 0.0 : decode[2 * k];
                    const double high = decode.empty() ? 1.0 : decode[2 * k + 1];
                    value[k] = low + s * (high - low) / top;
                }
            }
            unsigned char* out = &image.pixels[(static_cast<std::size_t>(r) * cols + c) * channels];
            if (colours.family == Colours::indexed) {
                const int index =
                    std::clamp(static_cast<int>(std::lround(value[0])), 0, colours.high);
                double base[4];
                for (int k = 0; k < colours.base_components; ++k) {
                    base[k] =
                        static_cast<unsigned char>(colours.table[static_cast<std::size_t>(index) *
                                                                     colours.base_components +
                                                                 k]) /
                        255.0;
                }
                store_colour(colours.base, base, out);
            } else {
                store_colour(colours.family, value, out);
            }
        }
    }
    return image;
}

void append_u16(std::string& s, std::uint16_t v) { s.append(reinterpret_cast<char*>(&v), 2); }
void append_u32(std::string& s, std::uint32_t v) { s.append(reinterpret_cast<char*>(&v), 4); }

// A one-strip bilevel TIFF around CCITT fax data, in the machine's byte order, so that
// libtiff's fax decoder (through libvips) reads it: white is 0 and black 1, as fax runs are.
std::string fax_tiff(const std::string& fax, std::int32_t rows, std::int32_t cols, long long k,
                     bool byte_aligned) {
    std::string t;
    const std::uint16_t order = 1;
    t += *reinterpret_cast<const unsigned char*>(&order) == 1 ? "II" : "MM";
    append_u16(t, 42);
    append_u32(t, 8);
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t value;
    };
    const std::uint32_t data_at = 8 + 2 + 10 * 12 + 4;
    std::vector<Entry> entries = {
        {256, 4, static_cast<std::uint32_t>(cols)},
        {257, 4, static_cast<std::uint32_t>(rows)},
        {258, 3, 1},
        {259, 3, k < 0 ? 4u : 3u},  // T.6 (G4), or T.4 (G3)
        {262, 3, 0},                // white is zero
        {273, 4, data_at},
        {277, 3, 1},
        {278, 4, static_cast<std::uint32_t>(rows)},
        {279, 4, static_cast<std::uint32_t>(fax.size())},
        {k < 0 ? std::uint16_t{293} : std::uint16_t{292}, 4,
         k < 0 ? 0u : ((k > 0 ? 1u : 0u) | (byte_aligned ? 4u : 0u))},
    };
    append_u16(t, static_cast<std::uint16_t>(entries.size()));
    for (const Entry& e : entries) {
        append_u16(t, e.tag);
        append_u16(t, e.type);
        append_u32(t, 1);
        if (e.type == 3) {
            append_u16(t, static_cast<std::uint16_t>(e.value));
            append_u16(t, 0);
        } else {
            append_u32(t, e.value);
        }
    }
    append_u32(t, 0);
    return t + fax;
}

// Why an image cannot be decoded here (it is then rendered at its own resolution instead).
class NotDecoded : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

std::string bytes_of(const std::shared_ptr<Buffer>& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

bool inverted(const std::vector<double>& decode) {
    return decode.size() >= 2 && decode[0] > decode[1];
}

// A bilevel image's samples from its black (0) and white (255) pixels: a black pixel's sample is
// 1 when black_is_1, else 0; Decode [1 0] (flip) turns samples over; sample 0 is then black,
// and an image mask paints sample 0 black and leaves sample 1 white, the same pixels.
Image bilevel(const Image& decoded, bool black_is_1, bool flip) {
    Image gray = make_image(decoded.rows, decoded.cols, 1);
    for (std::size_t i = 0; i < gray.pixels.size(); ++i) {
        const bool black = decoded.pixels[i * decoded.channels] < 128;
        bool sample = black_is_1 ? black : !black;
        if (flip) sample = !sample;
        gray.pixels[i] = sample ? 255 : 0;
    }
    return gray;
}

// The image's pixels as its samples give them (before the page's placement turns them).
Image decode_image(QPDFObjectHandle stream, std::int32_t rows, std::int32_t cols) {
    QPDFObjectHandle dict = stream.getDict();
    if (dict.hasKey("/SMask") || dict.hasKey("/Mask")) throw NotDecoded("masked");
    const bool mask = bool_key(dict, "/ImageMask");
    const std::vector<std::string> filters = filters_of(dict);
    const std::string last = filters.empty() ? std::string() : filters.back();
    const bool jbig2 = last == "/JBIG2Decode";
    const bool special = last == "/DCTDecode" || last == "/DCT" || last == "/CCITTFaxDecode" ||
                         last == "/CCF" || jbig2;
    for (std::size_t i = 0; i + 1 < filters.size(); ++i) {
        if (filters[i] == "/DCTDecode" || filters[i] == "/CCITTFaxDecode" ||
            filters[i] == "/JBIG2Decode" || filters[i] == "/JPXDecode") {
            throw NotDecoded("filters in an unusual order");
        }
    }
    if (last == "/JPXDecode") throw NotDecoded(last);
    Colours colours;
    if (mask) {
        colours.family = Colours::gray;
        colours.components = 1;
    } else {
        colours = colours_of(dict.getKey("/ColorSpace"));
        if (colours.family == Colours::unsupported &&
            !(special && last != "/CCITTFaxDecode" && last != "/CCF" && !jbig2)) {
            throw NotDecoded("colour space");
        }
    }
    const int bits = mask ? 1 : static_cast<int>(int_key(dict, "/BitsPerComponent", 8));
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) {
        throw ImageError("corrupt PDF (an image of " + std::to_string(bits) + " bits)");
    }
    const std::vector<double> decode = decode_of(dict, colours.components);
    std::string data;
    if (special) {
        // The codec's own data; a chain of filters before it is left to the renderer.
        if (filters.size() > 1) throw NotDecoded("chained image filters");
        data = bytes_of(stream.getRawStreamData());
    } else {
        try {
            data = bytes_of(stream.getStreamData(qpdf_dl_generalized));
        } catch (const std::exception&) {
            throw ImageError("corrupt PDF (image data: damaged)");
        }
    }

    if (last == "/DCTDecode" || last == "/DCT") {
        Image image = vips_read_buffer(data, FileKind::jpeg, "image");
        if (inverted(decode)) {
            for (unsigned char& v : image.pixels) v = static_cast<unsigned char>(255 - v);
        }
        return image;
    }
    if (last == "/CCITTFaxDecode" || last == "/CCF") {
        QPDFObjectHandle parms = last_parms(dict);
        const long long k = int_key(parms, "/K", 0);
        const long long columns = int_key(parms, "/Columns", 1728);
        if (columns != cols) throw NotDecoded("fax columns differ from the image's width");
        // libvips gives white runs 255 and black runs 0; the sample of a black run is 1 with
        // BlackIs1, else 0.
        return bilevel(
            vips_read_buffer(fax_tiff(data, rows, cols, k, bool_key(parms, "/EncodedByteAlign")),
                             FileKind::tiff, "image"),
            bool_key(parms, "/BlackIs1"), inverted(decode));
    }
    if (jbig2) {
        // JBIG2's black pixels are samples of 0 (the filter's output turns its 1 bits over).
        QPDFObjectHandle globals = last_parms(dict).getKey("/JBIG2Globals");
        std::string global_data;
        if (globals.isStream()) global_data = bytes_of(globals.getStreamData(qpdf_dl_generalized));
        return bilevel(decode_jbig2(data, global_data, rows, cols), false, inverted(decode));
    }
    if (!last.empty() && last != "/FlateDecode" && last != "/Fl" && last != "/LZWDecode" &&
        last != "/LZW" && last != "/RunLengthDecode" && last != "/RL" && last != "/ASCII85Decode" &&
        last != "/A85" && last != "/ASCIIHexDecode" && last != "/AHx") {
        throw NotDecoded(last);
    }
    if (mask) {
        // Sample 0 paints (black) unless Decode turns it over; 1 leaves the page white.
        Colours gray;
        gray.family = Colours::gray;
        gray.components = 1;
        return unpack(data, rows, cols, 1, gray,
                      inverted(decode) ? std::vector<double>{1.0, 0.0} : std::vector<double>{});
    }
    return unpack(data, rows, cols, bits, colours, decode);
}

// The page's size and turn: its crop box (or media box) and /Rotate.
struct PageFrame {
    double left = 0, bottom = 0, width = 612, height = 792;
    int rotate = 0;  // 0, 90, 180 or 270, clockwise
};

PageFrame frame_of(QPDFPageObjectHelper& page) {
    PageFrame frame;
    QPDFObjectHandle box = page.getCropBox(false, false);
    if (box.isArray() && box.getArrayNItems() == 4) {
        double v[4];
        for (int i = 0; i < 4; ++i) {
            QPDFObjectHandle item = box.getArrayItem(i);
            v[i] = item.isNumber() ? item.getNumericValue() : 0.0;
        }
        frame.left = std::min(v[0], v[2]);
        frame.bottom = std::min(v[1], v[3]);
        frame.width = std::abs(v[2] - v[0]);
        frame.height = std::abs(v[3] - v[1]);
    }
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    if (rotate.isInteger())
        frame.rotate = static_cast<int>(((rotate.getIntValue() % 360) + 360) % 360);
    return frame;
}

// A direction on the shown page (x right, y down) after the page's /Rotate.
struct Vec {
    double x, y;
};

Vec shown(const Vec& v, int rotate) {
    switch (rotate) {
        case 90:
            return {-v.y, v.x};
        case 180:
            return {-v.x, -v.y};
        case 270:
            return {v.y, -v.x};
        default:
            return v;
    }
}

// +1 or -1 for an axis-aligned direction's sign along x (or y); 0 when it lies along the other
// axis.
int sign(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// The image turned and mirrored as the page shows it: `across` and `down` are where its
// columns and rows advance on the shown page, each along one axis.
Image place(const Image& image, const Vec& across, const Vec& down) {
    const bool swap = across.x == 0;  // columns run down the page
    const std::int32_t rows = swap ? image.cols : image.rows;
    const std::int32_t cols = swap ? image.rows : image.cols;
    if (!swap && sign(across.x) > 0 && sign(down.y) > 0) return image;
    Image out = make_image(rows, cols, image.channels);
    const int ch = image.channels;
    for (std::int32_t r = 0; r < image.rows; ++r) {
        for (std::int32_t c = 0; c < image.cols; ++c) {
            std::int32_t x = 0, y = 0;
            if (swap) {
                y = sign(across.y) > 0 ? c : image.cols - 1 - c;
                x = sign(down.x) > 0 ? r : image.rows - 1 - r;
            } else {
                x = sign(across.x) > 0 ? c : image.cols - 1 - c;
                y = sign(down.y) > 0 ? r : image.rows - 1 - r;
            }
            std::memcpy(&out.pixels[(static_cast<std::size_t>(y) * cols + x) * ch],
                        &image.pixels[(static_cast<std::size_t>(r) * image.cols + c) * ch],
                        static_cast<std::size_t>(ch));
        }
    }
    return out;
}

// The resolution an image is drawn at: its pixels per inch along its columns and rows.
double resolution(const Placed& placed, std::int32_t rows, std::int32_t cols) {
    const double wide = std::hypot(placed.where.a, placed.where.b) / 72.0;
    const double tall = std::hypot(placed.where.c, placed.where.d) / 72.0;
    if (wide <= 0 || tall <= 0) return 0;
    return std::max(cols / wide, rows / tall);
}

std::int32_t dimension(QPDFObjectHandle dict, const char* key) {
    const long long v = int_key(dict, key, 0);
    return v > 0 && v < (1LL << 31) ? static_cast<std::int32_t>(v) : 0;
}

}  // namespace

struct PdfContents::State {
    QPDF pdf;
    bool readable = false;
    std::vector<QPDFPageObjectHelper> pages;
    // The page last examined, so that decode() follows examine() without parsing it again.
    std::int32_t page = -1;
    std::int32_t text_dpi = 0;
    PdfPage found;
    QPDFObjectHandle image;
    Vec across{1, 0};
    Vec rows_down{0, 1};
};

PdfContents::PdfContents(int fd) : state_(std::make_unique<State>()) {
    state_->pdf.setSuppressWarnings(true);
    try {
        // The open file again through /proc, so that libqpdf reads the very file examined.
        state_->pdf.processFile(("/proc/self/fd/" + std::to_string(fd)).c_str());
        state_->pages = QPDFPageDocumentHelper(state_->pdf).getAllPages();
        state_->readable = true;
    } catch (const std::exception&) {
        // A file libqpdf cannot follow is left to the renderer, which repairs what it can.
        state_->pages.clear();
    }
}

PdfContents::~PdfContents() = default;

PdfPage PdfContents::examine(std::int32_t page, std::int32_t text_dpi) {
    State& s = *state_;
    if (s.page == page && s.text_dpi == text_dpi) return s.found;
    s.page = page;
    s.text_dpi = text_dpi;
    s.found = PdfPage{};
    s.image = QPDFObjectHandle();
    PdfPage& result = s.found;
    result.dpi = text_dpi;
    if (!s.readable || page < 0 || static_cast<std::size_t>(page) >= s.pages.size()) return result;
    Drawing drawing;
    PageFrame frame;
    try {
        QPDFPageObjectHelper& here = s.pages[static_cast<std::size_t>(page)];
        frame = frame_of(here);
        const bool turned = frame.rotate == 90 || frame.rotate == 270;
        result.width = turned ? frame.height : frame.width;
        result.height = turned ? frame.width : frame.height;
        std::set<QPDFObjGen> open_forms;
        Walker walker(drawing, here.getAttribute("/Resources", false), Matrix{}, 0, open_forms);
        here.parseContents(&walker);
    } catch (const std::exception&) {
        // A page libqpdf cannot follow is left to the renderer, which repairs what it can.
        return result;
    }
    // The largest image by the area it covers gives the resolution of a page that is rendered.
    const Placed* largest = nullptr;
    double largest_area = -1;
    for (const Placed& p : drawing.images) {
        const double area = std::abs(p.where.a * p.where.d - p.where.b * p.where.c);
        if (area > largest_area) {
            largest_area = area;
            largest = &p;
        }
    }
    if (largest == nullptr) return result;
    QPDFObjectHandle image = largest->image;
    QPDFObjectHandle dict = image.getDict();
    const std::int32_t rows = dimension(dict, "/Height");
    const std::int32_t cols = dimension(dict, "/Width");
    if (rows == 0 || cols == 0) return result;
    const double own = resolution(*largest, rows, cols);
    if (own > 0) {
        result.own_dpi = own;
        result.dpi =
            std::clamp(own, static_cast<double>(min_image_dpi), static_cast<double>(max_image_dpi));
    }
    if (drawing.other || drawing.images.size() != 1) return result;
    // One image and nothing else: its pixels, turned as the page shows them when its columns
    // and rows run along the page's axes (any other placement is rendered).
    const Matrix& m = largest->where;
    const double tiny = 1e-9 * (std::abs(m.a) + std::abs(m.b) + std::abs(m.c) + std::abs(m.d));
    const auto axis = [tiny](Vec v) {
        if (std::abs(v.x) <= tiny) v.x = 0;
        if (std::abs(v.y) <= tiny) v.y = 0;
        return v;
    };
    // Columns advance along (a, b) and rows along -(c, d) in PDF space (y up); shown y is down.
    const Vec across = axis(shown(Vec{m.a, -m.b}, frame.rotate));
    const Vec down = axis(shown(Vec{m.c, -m.d}, frame.rotate));
    const Vec rows_down = {-down.x, -down.y};
    const bool aligned = (across.x == 0) != (across.y == 0) &&
                         (rows_down.x == 0) != (rows_down.y == 0) &&
                         (across.x == 0) == (rows_down.y == 0);
    if (!aligned || own <= 0) return result;
    result.from_image = true;
    result.rows = rows;
    result.cols = cols;
    s.image = image;
    s.across = across;
    s.rows_down = rows_down;
    return result;
}

Image PdfContents::decode(std::int32_t page, const ReadLimits& limits) {
    State& s = *state_;
    if (s.page != page || !s.found.from_image) return Image();
    const std::int32_t rows = s.found.rows;
    const std::int32_t cols = s.found.cols;
    // Bounded by the image's header before any sample is decoded.
    check_page_limits(rows, cols, memory(rows, cols), limits);
    try {
        const Image samples = decode_image(s.image, rows, cols);
        if (samples.rows != rows || samples.cols != cols) {
            throw ImageError("corrupt PDF (image size differs from its data)");
        }
        return place(samples, s.across, s.rows_down);
    } catch (const NotDecoded&) {
        return Image();
    } catch (const ImageError& e) {
        throw ImageError(std::string(e.what()) + " on page " + std::to_string(page + 1));
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        throw ImageError("corrupt PDF (page " + std::to_string(page + 1) + ": image data)");
    }
}

}  // namespace velmora::cli
