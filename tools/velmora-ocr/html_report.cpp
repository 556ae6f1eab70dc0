// Writes the HTML report: a summary, one sortable and filterable row per page, thumbnails that
// open the annotated copies; one file with its style and script inside, data kept apart from
// markup.
#include "html_report.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "annotate.h"
#include "verdict.h"

namespace velmora::cli {
namespace {

constexpr std::int32_t thumbnail_side = 160;

// The page's pictures: PNG at zlib's fast level (thumbnails are small), JPEG at quality 90 for
// the annotated copy of a JPEG.
constexpr WriteOptions picture_writing{1, 90};

constexpr const char* kind_keys[] = {"impulse_noise", "dark_region", "blur", "bright_region"};

// JSON that may sit inside a <script> element: every <, > and & (which occur only inside
// strings) written as a \u escape, so that no name can close the element or open a comment.
std::string script_safe(const std::string& json) {
    std::string out;
    out.reserve(json.size());
    for (const char ch : json) {
        if (ch == '<') {
            out += "\\u003c";
        } else if (ch == '>') {
            out += "\\u003e";
        } else if (ch == '&') {
            out += "\\u0026";
        } else {
            out += ch;
        }
    }
    return out;
}

std::string row_json(const ReportRow& row, std::size_t index, const VelmoraAssessSettings& assess) {
    const FileReport& r = row.report;
    std::string j = "{\"n\": " + std::to_string(index + 1) + ", \"path\": " + json_string(r.path) +
                    ", \"page\": " + std::to_string(r.page) +
                    ", \"pages\": " + std::to_string(r.pages);
    if (!r.error.empty()) return j + ", \"error\": " + json_string(r.error) + "}";
    std::int32_t counts[4] = {};
    for (const DefectRecord& d : r.records) {
        if (d.kind >= 1 && d.kind <= 4) ++counts[d.kind - 1];
    }
    j += ", \"rows\": " + std::to_string(r.rows) + ", \"cols\": " + std::to_string(r.cols) +
         ", \"kinds\": {";
    for (int k = 0; k < 4; ++k) {
        j += std::string(k ? ", " : "") + "\"" + kind_keys[k] + "\": " + std::to_string(counts[k]);
    }
    j += "}, \"scores\": " + scores_json(r.scores);
    if (r.verdict.assessment.size != 0) {
        std::int32_t found[3] = {};
        for (const DefectRecord& d : r.verdict.findings) {
            if (d.kind >= VELMORA_DEFECT_GLARE && d.kind <= VELMORA_DEFECT_TEXT_CUTOFF)
                ++found[d.kind - VELMORA_DEFECT_GLARE];
        }
        j += ", \"verdict\": " + verdict_json(r.verdict.assessment, assess) +
             ", \"measures\": " + measures_json(r.verdict.assessment) +
             ", \"findings\": {\"glare\": " + std::to_string(found[0]) +
             ", \"shadow\": " + std::to_string(found[1]) +
             ", \"text_cutoff\": " + std::to_string(found[2]) + "}";
    }
    if (!row.thumbnail.empty()) j += ", \"thumb\": " + json_string(row.thumbnail);
    if (!row.annotated.empty()) j += ", \"annotated\": " + json_string(row.annotated);
    return j + "}";
}

// The page around the data: style, summary, table and the script that fills it.
constexpr const char* page_head = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src 'self'; style-src 'unsafe-inline'; script-src 'unsafe-inline'">
<title>velmora-ocr report</title>
<style>
:root { font: 15px/1.4 system-ui, sans-serif; color: #1d232b; background: #f6f7f9; }
body { margin: 0 auto; max-width: 1200px; padding: 1.2rem; }
h1 { font-size: 1.4rem; margin: 0 0 .8rem; }
.summary { display: flex; flex-wrap: wrap; gap: .6rem; margin: 0 0 1rem; padding: 0; list-style: none; }
.summary li { background: #fff; border: 1px solid #d5dae1; border-radius: 6px; padding: .45rem .8rem; }
.summary b { font-size: 1.2rem; display: block; }
.k-impulse_noise { border-left: 6px solid rgb(235,20,20) !important; }
.k-dark_region { border-left: 6px solid rgb(0,200,255) !important; }
.k-blur { border-left: 6px solid rgb(255,140,0) !important; }
.k-bright_region { border-left: 6px solid rgb(0,170,0) !important; }
.failed { border-left: 6px solid #7a1f1f !important; }
.summary li.ready { border-color: #1d7a3a; background: #eaf6ee; }
.summary li.retake { border-color: #b3261e; background: #fcebea; }
.badge { display: inline-block; padding: .05rem .5rem; border-radius: 999px; font-weight: 700; color: #fff; }
.badge.ready { background: #1d7a3a; }
.badge.retake { background: #b3261e; }
td.verdict { min-width: 16rem; }
td.verdict ul { margin: .3rem 0 0; padding-left: 1.1rem; }
td.verdict .note { color: #4a5561; font-style: italic; margin-left: .4rem; }
.f-glare { border-left: 6px solid rgb(220,0,220) !important; }
.f-shadow { border-left: 6px solid rgb(30,80,230) !important; }
.f-text_cutoff { border-left: 6px solid rgb(150,60,200) !important; }
.controls { margin: 0 0 .6rem; display: flex; gap: 1rem; align-items: center; }
select, button { font: inherit; }
table { border-collapse: collapse; width: 100%; background: #fff; }
th, td { border-bottom: 1px solid #e3e6ea; padding: .35rem .5rem; text-align: left; vertical-align: middle; }
th { position: sticky; top: 0; background: #eef1f4; z-index: 1; }
th button { border: 0; background: none; padding: 0; font-weight: 600; cursor: pointer; color: inherit; }
th[aria-sort=ascending] button::after { content: " \25B2"; }
th[aria-sort=descending] button::after { content: " \25BC"; }
td.num { text-align: right; font-variant-numeric: tabular-nums; }
td.path { word-break: break-all; min-width: 10rem; }
td img { display: block; max-width: 160px; max-height: 160px; border: 1px solid #ccd; background: #fff; }
.kind { display: inline-block; margin: 0 .3rem .2rem 0; padding: 0 .35rem; border-radius: 4px; background: #f1f3f5; }
.error { color: #7a1f1f; }
a:focus, button:focus, select:focus { outline: 3px solid #2866d3; outline-offset: 2px; }
tr[hidden] { display: none; }
</style>
</head>
<body>
<h1>velmora-ocr report</h1>
)html";

constexpr const char* page_table = R"html(<div class="controls">
<label>Show <select id="filter">
<option value="all">all pages</option>
<option value="verdict:ready">ready pages</option>
<option value="verdict:retake">pages to retake</option>
<option value="reason:blurred">retake: blurred</option>
<option value="reason:motion_blur">retake: motion blur</option>
<option value="reason:noisy">retake: noisy</option>
<option value="reason:dark">retake: dark</option>
<option value="reason:faint">retake: faint</option>
<option value="reason:text_too_small">retake: text too small</option>
<option value="reason:skewed">retake: skewed</option>
<option value="reason:text_cutoff">retake: text cut off</option>
<option value="reason:document_cutoff">retake: document cut off</option>
<option value="reason:glare">retake: glare</option>
<option value="reason:uneven_lighting">retake: uneven lighting</option>
<option value="without_text">pages without text</option>
<option value="impulse_noise">impulse noise</option>
<option value="dark_region">dark region</option>
<option value="blur">blur</option>
<option value="bright_region">bright region</option>
<option value="clean">clean pages</option>
<option value="failed">pages not checked</option>
</select></label>
<span id="shown" aria-live="polite"></span>
</div>
<noscript><p>The table needs JavaScript; the pictures are in pages/.</p></noscript>
<table>
<thead><tr>
<th aria-sort="ascending"><button type="button" data-key="n">#</button></th>
<th>Page</th>
<th><button type="button" data-key="verdict" id="sort-verdict">Verdict</button></th>
<th><button type="button" data-key="score">Score</button></th>
<th><button type="button" data-key="path">File</button></th>
<th><button type="button" data-key="page">Page no.</button></th>
<th><button type="button" data-key="size">Size</button></th>
<th><button type="button" data-key="defects">Defects</button></th>
<th><button type="button" data-key="blur" id="sort-blur">Blur variance</button></th>
<th><button type="button" data-key="ink">Ink %</button></th>
<th><button type="button" data-key="bright">Bright %</button></th>
<th><button type="button" data-key="specks">Specks</button></th>
</tr></thead>
<tbody id="rows"></tbody>
</table>
)html";

// The script reads the data as JSON and builds every cell with text nodes.
constexpr const char* page_script = R"html(<script>
"use strict";
(function () {
  const data = JSON.parse(document.getElementById("velmora-data").textContent);
  const names = {impulse_noise: "impulse noise", dark_region: "dark region", blur: "blur",
                 bright_region: "bright region"};
  const body = document.getElementById("rows");
  const cell = (tr, text, cls) => {
    const td = document.createElement("td");
    if (cls) td.className = cls;
    if (text !== null) td.textContent = text;
    tr.appendChild(td);
    return td;
  };
  const share = (p, n) => p.error ? null : 100 * n / (p.rows * p.cols);
  const found = {glare: "glare", shadow: "shadow", text_cutoff: "text cut off"};
  const assessed = (p) => !p.error && !!p.verdict;
  const key = {
    n: (p) => p.n, path: (p) => p.path, page: (p) => p.page,
    // Pages to retake first (the lowest score first), then the ready ones.
    verdict: (p) => assessed(p) ? (p.verdict.ready ? 1 : 0) * 2 + p.verdict.score : null,
    score: (p) => assessed(p) ? p.verdict.score : null,
    size: (p) => p.error ? null : p.rows * p.cols,
    defects: (p) => p.error ? null : Object.values(p.kinds).reduce((a, b) => a + b, 0),
    blur: (p) => p.error || p.scores.blur_variance === null ? null : p.scores.blur_variance,
    ink: (p) => p.error ? null : share(p, p.scores.dark_pixels),
    bright: (p) => p.error ? null : share(p, p.scores.bright_pixels),
    specks: (p) => p.error || p.scores.impulse_count < 0 ? null : p.scores.impulse_count,
  };
  const fixed = (v, digits) => v === null ? "" : v.toFixed(digits);
  for (const p of data.pages) {
    const tr = document.createElement("tr");
    tr.velmora = p;
    cell(tr, String(p.n), "num");
    const pic = cell(tr, null);
    if (p.thumb) {
      const img = document.createElement("img");
      img.src = p.thumb;
      img.alt = (p.pages > 1 ? "page " + p.page + " of " : "") + p.path;
      img.loading = "lazy";
      if (p.annotated) {
        const a = document.createElement("a");
        a.href = p.annotated;
        a.title = "annotated copy";
        a.appendChild(img);
        pic.appendChild(a);
      } else {
        pic.appendChild(img);
      }
    }
    const verdict = cell(tr, null, "verdict");
    if (assessed(p)) {
      const v = p.verdict;
      tr.classList.add(v.ready ? "v-ready" : "v-retake");
      const badge = document.createElement("span");
      badge.className = "badge " + (v.ready ? "ready" : "retake");
      badge.textContent = v.ready ? "ready" : "retake";
      verdict.appendChild(badge);
      if (v.without_text) {
        const note = document.createElement("span");
        note.className = "note";
        note.textContent = "a page without text";
        verdict.appendChild(note);
      }
      if (v.advice.length) {
        const list = document.createElement("ul");
        for (const sentence of v.advice) {
          const li = document.createElement("li");
          li.textContent = sentence;
          list.appendChild(li);
        }
        verdict.appendChild(list);
      }
      for (const k of Object.keys(found)) {
        if (!p.findings[k]) continue;
        tr.classList.add("f-" + k);
        const span = document.createElement("span");
        span.className = "kind f-" + k;
        span.textContent = found[k] + " outlined" + (p.findings[k] > 1 ? " \u00d7" + p.findings[k] : "");
        verdict.appendChild(span);
      }
    }
    cell(tr, assessed(p) ? p.verdict.score.toFixed(2) : "", "num");
    cell(tr, p.path, "path");
    cell(tr, p.pages > 1 ? p.page + " of " + p.pages : String(p.page || ""), "num");
    if (p.error) {
      tr.className = "failed";
      cell(tr, "", "num");
      cell(tr, "not checked: " + p.error, "error");
      for (let i = 0; i < 4; ++i) cell(tr, "", "num");
    } else {
      cell(tr, p.cols + " \u00d7 " + p.rows, "num");
      const defects = cell(tr, null);
      let any = false;
      for (const k of Object.keys(names)) {
        if (!p.kinds[k]) continue;
        any = true;
        tr.classList.add("k-" + k);
        const span = document.createElement("span");
        span.className = "kind k-" + k;
        span.textContent = names[k] + (p.kinds[k] > 1 ? " \u00d7" + p.kinds[k] : "");
        defects.appendChild(span);
      }
      if (!any) defects.textContent = "none";
      cell(tr, fixed(key.blur(p), 1), "num");
      cell(tr, fixed(key.ink(p), 2), "num");
      cell(tr, fixed(key.bright(p), 2), "num");
      cell(tr, key.specks(p) === null ? "" : String(key.specks(p)), "num");
    }
    body.appendChild(tr);
  }
  const rows = Array.from(body.rows);
  const shown = document.getElementById("shown");
  const filter = document.getElementById("filter");
  const show = () => {
    const want = filter.value;
    let count = 0;
    for (const tr of rows) {
      const p = tr.velmora;
      const clean = !p.error && Object.values(p.kinds).every((n) => n === 0);
      const [what, which] = want.split(":");
      const visible = want === "all" || (want === "failed" ? !!p.error
                      : want === "clean" ? clean
                      : what === "verdict" ? assessed(p) && p.verdict.ready === (which === "ready")
                      : what === "reason" ? assessed(p) && p.verdict.reasons.includes(which)
                      : want === "without_text" ? assessed(p) && p.verdict.without_text
                      : !p.error && p.kinds[want] > 0);
      tr.hidden = !visible;
      if (visible) ++count;
    }
    shown.textContent = count + " of " + rows.length + " pages shown";
  };
  filter.addEventListener("change", show);
  // Sorting: a first press sorts ascending (the blurriest page first for the blur variance), a
  // second descending; pages without the value go last either way; ties keep input order.
  for (const button of document.querySelectorAll("th button")) {
    button.addEventListener("click", () => {
      const th = button.parentElement;
      const down = th.getAttribute("aria-sort") === "ascending";
      for (const other of document.querySelectorAll("th")) other.removeAttribute("aria-sort");
      th.setAttribute("aria-sort", down ? "descending" : "ascending");
      const get = key[button.dataset.key];
      const sorted = rows.slice().sort((a, b) => {
        const x = get(a.velmora), y = get(b.velmora);
        if (x === null || y === null) {
          return x === y ? a.velmora.n - b.velmora.n : (x === null ? 1 : -1);
        }
        const order = typeof x === "string" ? (x < y ? -1 : x > y ? 1 : 0) : x - y;
        return (down ? -order : order) || a.velmora.n - b.velmora.n;
      });
      for (const tr of sorted) body.appendChild(tr);
    });
  }
  // Keys: "/" to the filter, "v" sorts by verdict, "b" by blur variance.
  document.addEventListener("keydown", (event) => {
    if (event.target !== document.body || event.ctrlKey || event.metaKey || event.altKey) return;
    if (event.key === "/") {
      event.preventDefault();
      filter.focus();
    } else if (event.key === "b") {
      document.getElementById("sort-blur").click();
    } else if (event.key === "v") {
      document.getElementById("sort-verdict").click();
    }
  });
  show();
  document.body.dataset.ready = "1";
})();
</script>
</body>
</html>
)html";

}  // namespace

Image thumbnail(const Image& image, std::int32_t side) {
    const double scale =
        std::min(1.0, static_cast<double>(side) / std::max(image.rows, image.cols));
    const std::int32_t rows = std::max(1, static_cast<std::int32_t>(image.rows * scale));
    const std::int32_t cols = std::max(1, static_cast<std::int32_t>(image.cols * scale));
    Image small = make_image(rows, cols, image.channels);
    const std::int32_t ch = image.channels;
    std::vector<std::uint32_t> sums(static_cast<std::size_t>(cols) * ch);
    for (std::int32_t r = 0; r < rows; ++r) {
        const std::int64_t top = std::int64_t{r} * image.rows / rows;
        const std::int64_t bottom = std::int64_t{r + 1} * image.rows / rows;
        std::fill(sums.begin(), sums.end(), 0);
        for (std::int64_t y = top; y < bottom; ++y) {
            const unsigned char* line =
                &image.pixels[static_cast<std::size_t>(y) * image.cols * ch];
            for (std::int32_t c = 0; c < cols; ++c) {
                const std::int64_t left = std::int64_t{c} * image.cols / cols;
                const std::int64_t right = std::int64_t{c + 1} * image.cols / cols;
                for (std::int64_t x = left; x < right; ++x) {
                    for (std::int32_t k = 0; k < ch; ++k) {
                        sums[static_cast<std::size_t>(c) * ch + k] += line[x * ch + k];
                    }
                }
            }
        }
        for (std::int32_t c = 0; c < cols; ++c) {
            const std::int64_t area = (bottom - top) * (std::int64_t{c + 1} * image.cols / cols -
                                                        std::int64_t{c} * image.cols / cols);
            for (std::int32_t k = 0; k < ch; ++k) {
                small.pixels[(static_cast<std::size_t>(r) * cols + c) * ch + k] =
                    static_cast<unsigned char>(
                        (sums[static_cast<std::size_t>(c) * ch + k] + area / 2) / area);
            }
        }
    }
    return small;
}

ReportRow write_report_pictures(const std::string& dir, std::size_t index, const Image& image,
                                const Image* annotated, const FileReport& report, bool jpeg,
                                const std::function<bool(const std::string&)>& is_input,
                                std::string& error) {
    ReportRow row;
    row.report = report;
    char stem[32];
    std::snprintf(stem, sizeof stem, "pages/%06zu", index + 1);
    const std::filesystem::path base(dir);
    Image made;
    const std::vector<DefectRecord> marks = outlined(report);
    if (!marks.empty() && annotated == nullptr) {
        made = annotate(image, marks);
        annotated = &made;
    }
    const auto write = [&](const std::string& name, const Image& picture) {
        const std::string path = (base / name).string();
        if (is_input(path)) throw ImageError(path + ": not written, it is one of the input files");
        write_image(path, picture, picture_writing);
    };
    try {
        if (!marks.empty()) {
            const std::string name = std::string(stem) + ".annotated." + (jpeg ? "jpg" : "png");
            write(name, *annotated);
            row.annotated = name;
        }
        const std::string name = std::string(stem) + ".thumb.png";
        write(name, thumbnail(marks.empty() ? image : *annotated, thumbnail_side));
        row.thumbnail = name;
    } catch (const ImageError& e) {
        error = e.what();
    }
    return row;
}

void write_html_report(const std::string& dir, const std::vector<ReportRow>& rows,
                       const ReportSummary& summary) {
    std::size_t failed = 0, clean = 0, ready = 0, retake = 0, blank = 0;
    std::size_t with_kind[4] = {};
    std::size_t with_reason[VELMORA_REASON_COUNT] = {};
    for (const ReportRow& row : rows) {
        const FileReport& r = row.report;
        if (!r.error.empty()) {
            ++failed;
            continue;
        }
        bool seen[4] = {};
        for (const DefectRecord& d : r.records) {
            if (d.kind >= 1 && d.kind <= 4) seen[d.kind - 1] = true;
        }
        for (int k = 0; k < 4; ++k) with_kind[k] += seen[k];
        if (r.records.empty()) ++clean;
        const VelmoraAssessment& a = r.verdict.assessment;
        if (a.size == 0) continue;
        ++(a.ready ? ready : retake);
        if (without_text(a)) ++blank;
        for (const std::int32_t code : reason_codes(a.reasons)) {
            if (code < VELMORA_REASON_COUNT) ++with_reason[code];
        }
    }
    std::string html = page_head;
    // The summary holds numbers and fixed words only.
    const auto item = [&html](std::size_t n, const char* what, const char* cls) {
        html += std::string("<li") + (cls[0] ? std::string(" class=\"") + cls + "\"" : "") +
                "><b>" + std::to_string(n) + "</b>" + what + "</li>\n";
    };
    html += "<ul class=\"summary\" aria-label=\"summary\">\n";
    item(ready, "ready", "ready");
    item(retake, "to retake", "retake");
    // The reasons found, each as its key in words ("text_too_small": "text too small").
    std::vector<std::string> reason_words(VELMORA_REASON_COUNT);
    for (std::int32_t code = 0; code < VELMORA_REASON_COUNT; ++code) {
        if (with_reason[code] == 0) continue;
        std::string words = velmora_reason_key(code);
        std::replace(words.begin(), words.end(), '_', ' ');
        if (const auto at = words.find("cutoff"); at != std::string::npos) {
            words.replace(at, 6, "cut off");
        }
        item(with_reason[code], words.c_str(), "retake");
    }
    if (blank > 0) item(blank, "without text", "");
    item(rows.size(), "pages", "");
    item(summary.files, "files", "");
    item(clean, "clean", "");
    item(with_kind[0], "with impulse noise", "k-impulse_noise");
    item(with_kind[1], "with dark regions", "k-dark_region");
    item(with_kind[2], "blurred", "k-blur");
    item(with_kind[3], "with bright regions", "k-bright_region");
    item(failed, "not checked", "failed");
    if (summary.skipped > 0) item(summary.skipped, "skipped (not images)", "");
    html += "</ul>\n";
    html += page_table;
    std::string data =
        "{\"tool\": \"velmora-ocr\", \"version\": \"" VELMORA_TOOL_VERSION "\", \"mode\": " +
        std::to_string(summary.mode) + ", \"settings\": " + settings_json(summary.settings) +
        ", \"assess_settings\": " + assess_settings_json(summary.assess) + ", \"pages\": [";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        data += (i ? ",\n" : "\n") + row_json(rows[i], i, summary.assess);
    }
    data += "]}";
    html += "<script type=\"application/json\" id=\"velmora-data\">" + script_safe(data) +
            "</script>\n";
    html += page_script;

    const std::string path = (std::filesystem::path(dir) / "index.html").string();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                         &std::fclose);
    if (!file) throw ImageError(std::string("cannot create: ") + std::strerror(errno));
    if (std::fwrite(html.data(), 1, html.size(), file.get()) != html.size() ||
        std::fflush(file.get()) != 0) {
        throw ImageError(std::string("write failed: ") + std::strerror(errno));
    }
}

}  // namespace velmora::cli
