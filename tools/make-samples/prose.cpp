// The sample pages' prose: notices, minutes, a timetable and a recipe, so that each page reads as
// an ordinary printed page.
#include "prose.h"

namespace velmora::cli {
namespace {

// Supplies sample text as plain strings: a fixed table that paragraphs_from() reads in a circle,
// and a short letter that stands apart from it. Both functions return newly built vectors, so a
// caller may change its strings without touching the table. Inside an entry the compiler joins
// neighbouring literals, so the space at the end of each piece keeps two words apart, and only the
// comma ends a paragraph: dropping one would silently merge two entries.
const char* const paragraphs[] = {
    "The reading room on the first floor is open from nine in the morning until six in the "
    "evening on weekdays, and from ten until four on Saturdays. Coats, bags and umbrellas stay in "
    "the lockers by the stairs; pencils and notebooks may be taken to the desks.",
    "Books from the reserve collection are brought to the desk within half an hour of the "
    "request. They are read in the room only and returned to the counter before closing time, "
    "with any slips of paper taken out from between the pages.",
    "Old letters and maps are handled with clean, dry hands. Please turn the pages from the upper "
    "corner, keep the volumes on the foam supports provided, and ask a member of staff before "
    "taking a photograph of anything in the collection.",
    "The garden behind the station was planted by volunteers in the spring of last year. It now "
    "holds three beds of herbs, a row of apple trees along the wall and a small pond where frogs "
    "gather in the evening after rain.",
    "Trains to the coast leave every hour at twenty minutes past, calling at all stations as far "
    "as the harbour. On Sundays the first train leaves at half past eight, and the last one "
    "returns from the harbour shortly before eleven at night.",
    "Tickets bought from the machine on the platform are valid on the day of travel only. A "
    "return ticket costs less than two single ones, and children under twelve travel at half the "
    "fare when they are with a paying adult.",
    "The committee met on Tuesday evening in the hall of the old school, with twelve members "
    "present. The minutes of the last meeting were read and approved, and the treasurer reported "
    "that the repairs to the roof had been paid for in full.",
    "It was agreed that the summer fair will be held on the second Saturday of July. Stalls for "
    "cakes, plants and second-hand books will be set out on the green, and the brass band has "
    "kindly offered to play in the afternoon.",
    "To make the bread, mix the flour, salt and yeast in a large bowl, add the warm water a little "
    "at a time and knead the dough for ten minutes until it is smooth. Leave it covered in a warm "
    "place until it has doubled in size.",
    "Shape the dough into a round loaf, set it on a floured tray and let it rise again for half "
    "an hour. Bake it in a hot oven for about forty minutes; the loaf is done when it sounds "
    "hollow as you knock on the bottom.",
};

}  // namespace

// The remainder brings each index back into the table, so `first` may lie past its end. With ten
// entries, first = 8 gives entries 8, 9, 0, 1 and so on up to 7, and first = 13 starts at entry 3.
// The result holds each paragraph once, whatever the start.
std::vector<std::string> paragraphs_from(std::size_t first) {
    // Taken from the array itself, so a paragraph can be added or removed without changing a count
    // elsewhere.
    constexpr std::size_t n = sizeof paragraphs / sizeof paragraphs[0];
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n; ++i) out.emplace_back(paragraphs[(first + i) % n]);
    return out;
}

// Each string is a paragraph of its own because set_text() starts a new line for every element;
// greeting and closing would run into the body if they were joined to it.
std::vector<std::string> letter() {
    return {
        "Dear Anna,",
        "Thank you for your letter of the fourth of May and for the photographs of the house, "
        "which arrived safely. We were glad to hear that the move went well and that the "
        "children have settled into their new school so quickly.",
        "We hope to visit you in the autumn, once the harvest is in. Until then, please give our "
        "best wishes to your mother.",
        "With love, Tom and Marta",
    };
}

}  // namespace velmora::cli
