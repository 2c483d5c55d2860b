// Table files: reading, writing and putting a set of evaluation tables in
// force.

#include "eval/table_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "eval/eval_cache.h"
#include "eval/pawn_table.h"
#include "eval/psq.h"
#include "protocol/console.h"
#include "protocol/install.h"
#include "search/parallel.h"

namespace {

// This holds only the relative name; command_load_tables adds the data directory afterwards in a
// larger buffer.
constexpr int name_size = 256;  // "personality/<name>.tab" with its terminator
constexpr const char* blanks = " \t\r\n";
// fail cuts a quoted field name to this length with strnlen, which also bounds a name with no
// terminator within it.
constexpr size_t max_name_shown = 64;  // characters of a word quoted in a message

// What the writer says about each field: the group it opens (null when it
// continues the group before) and one line on what it holds.
struct FieldNote {
    const char* name;
    const char* group;
    const char* note;
};

// Notes are found by name, so their order here does not matter. A group heading is written where
// its field comes in table_fields order, and a field with no note here gets an empty note line and
// no heading.
constexpr FieldNote field_notes[] = {
    {"piece_value", "material and square tables", "queen, rook, bishop, knight, pawn"},
    {"knight_psq", nullptr, "knight square table"},
    {"bishop_psq", nullptr, "bishop square table"},
    {"rook_psq", nullptr, "rook square table"},
    {"queen_psq", nullptr, "queen square table"},
    {"pawn_psq", nullptr, "pawn square table"},
    {"king_psq_mg", nullptr, "king square table while the enemy can still attack the king"},
    {"king_psq_eg", nullptr, "king square table of the endgame: come to the centre"},
    {"trapped_bishop", "trapped and blocked men, castling", "bishop on a7/b8 shut in by b6 and c7"},
    {"caught_bishop", nullptr, "the same with no pawn on c7"},
    {"trapped_knight", nullptr, "knight on a7 behind b7 and c6"},
    {"blocked_rook", nullptr, "rook shut in by its uncastled king"},
    {"stuck_bishop", nullptr, "bishop on a6 against a pawn on b5"},
    {"cornered_knight", nullptr, "knight on a8 with an enemy pawn on a7 or c7"},
    {"blocked_centre_pawn", nullptr, "d2/e2 pawn with a man in front"},
    {"early_queen", nullptr, "queen out before castling"},
    {"short_castle_ready", nullptr, "f1 and g1 empty with the short right"},
    {"long_castle_ready", nullptr, "b1, c1 and d1 empty with only the long right"},
    {"mobility_weight", "piece activity", "value of a square a piece reaches"},
    {"low_mobility", nullptr, "minor or rook with no safe square: first + second * relative rank"},
    {"queen_low_mobility", nullptr, "queen with no safe square: first + second * relative rank"},
    {"outpost", nullptr, "knight outpost (bishops take half)"},
    {"minor_tropism", nullptr, "minor piece by Chebyshev distance to the enemy king"},
    {"rook_file_tropism", nullptr, "rook on an (half-)open file, by file distance to the enemy king"},
    {"queen_tropism", nullptr, "queen by Chebyshev distance to the enemy king"},
    {"seventh_bonus", nullptr, "by weighted seventh-rank count"},
    {"open_file_bonus", nullptr, "by weighted open-file count"},
    {"pin", nullptr, "enemy piece shielding a more valuable one"},
    {"rim_bishop", nullptr, "bishop on the a/h-file hemmed in by a pawn"},
    {"rook_pawn_rank", nullptr, "endgame rook on the enemy's rearmost pawn rank"},
    {"rook_behind_passer", nullptr, "rook behind a passed pawn, own or enemy"},
    {"connected_rooks", nullptr, "rooks guarding each other"},
    {"doubled_penalty", "pawn structure", "doubled pawn, by file a to h"},
    {"backward_penalty", nullptr, "backward pawn, by file a to h"},
    {"isolated_penalty", nullptr, "isolated pawn, by file a to h"},
    {"side_by_side", nullptr, "pawn whose square in front its own side covers"},
    {"passed_bonus", nullptr, "passed pawn by relative rank; candidates get half"},
    {"king_attack", "king safety", "king danger by attack count"},
    {"king_rank_danger", nullptr, "attack count added by the king's relative rank"},
    {"king_file_danger", nullptr, "attack count added by the king's file"},
    {"shelter_gap_danger", nullptr, "attack count added by missing shelter files"},
    {"shelter_points", nullptr, "near, middle, far file: own pawn on rank 2, 3, 4"},
    {"fianchetto_points", nullptr,
     "near pawn not home, no pawn on near rank 3, enemy man in the holes, bishop on the middle file"},
    {"shelter_weight", nullptr, "per shelter point"},
    {"storm_weight", nullptr, "per rank a storming pawn has left to go"},
    {"open_king_file", nullptr, "no pawn at all on the king's file"},
    {"open_neighbour_file", nullptr, "per pawnless file next to the king's"},
    {"exchange_share", "material", "percent of exchange_scale used as the imbalance unit"},
    {"bishop_pair_share", nullptr, "bishop pair, percent against no minor, knights only, a bishop"},
    {"bare_king_bonus", nullptr, "won ending against a bare king"},
    {"king_distance_weight", nullptr, "pull of the kings together in that ending"},
    {"kbn_corner", nullptr, "bishop and knight mate corner: first - second * |file - rank|"},
    {"race_bonus", "passed pawns and pawn endings", "a pawn that promotes before the other side's"},
    {"extra_pawn_bonus", nullptr, "the side with more pawns in a pure pawn ending"},
    {"king_near_pawns", nullptr, "king nearer the pawns' centre, by how many files nearer"},
    {"lone_knight_bonus", nullptr, "against a lone knight: passer and wide front, one of them, neither"},
};

// Exact, case-sensitive linear search.
const FieldNote* find_note(const char* name) {
    for (const FieldNote& note : field_notes)
        if (std::strcmp(note.name, name) == 0) return &note;
    return nullptr;
}

// A decimal integer, optionally signed, and nothing else. One too large
// for a long comes out clamped, and so out of every field's range.
bool parse_integer(const char* token, long& value) {
    // The one optional sign is skipped so that the next character must be a digit. This refuses a
    // bare "-" or "+" and anything strtol would otherwise skip or read as zero.
    const char* digits = token + (*token == '-' || *token == '+');
    if (*digits < '0' || *digits > '9') return false;
    char* end = nullptr;
    value = std::strtol(token, &end, 10);
    // Any trailing character, as in "12a" or "1.5", leaves end short of the terminator.
    return *end == '\0';
}

// The state of one read: the record being filled, the field whose values
// are being read (a line ending in '\' keeps it open) and where each field
// was first given.
struct TableReader {
    // This is kept only for messages, so the caller's string must outlive the reader.
    const char* path;
    EvalTables tables = default_tables;
    std::vector<int> given_on;  // line of each field, 0 while not given
    // Null between fields. take_line sets it from a line's first word and close_field clears it.
    const TableField* field = nullptr;
    int field_line = 0;  // line where the open field's name stood
    // This counts every value read for the open field, including any beyond its count, so
    // close_field reports the true total.
    int value_count = 0;
    // fail fills this, and reading stops at the first fault, so it holds one message.
    std::string error;

    // given_on has one slot per entry of table_fields, indexed by its position there.
    explicit TableReader(const char* file_path) : path(file_path), given_on(table_field_count, 0) {}

    // This always returns false so that a caller can return its result directly. The attribute has
    // the compiler check the arguments against the format.
    bool fail(int line, const char* name, const char* format, ...) __attribute__((format(printf, 4, 5)));
    bool take_line(char* text, int line, bool continued);
    bool take_value(const char* token, int line);
    bool close_field();
};

bool TableReader::fail(int line, const char* name, const char* format, ...) {
    char what[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(what, sizeof what, format, args);
    va_end(args);
    // The message reads "Tables <path> line <n>: [<name>: ]<what>", with no newline.
    error = std::string("Tables ") + path + " line " + std::to_string(line) + ": ";
    if (name) error += std::string(name, strnlen(name, max_name_shown)) + ": ";
    error += what;
    return false;
}

bool TableReader::take_value(const char* token, int line) {
    long value = 0;
    // The count goes up before the checks, so a message numbers values from 1 and a refused value
    // still counts.
    const int index = value_count++;
    if (!parse_integer(token, value))
        return fail(line, field->name, "value %d (%.64s) is not an integer", index + 1, token);
    if (value < field->min_value || value > field->max_value)
        return fail(line, field->name, "value %d (%.64s) outside %d..%d", index + 1, token, field->min_value,
                    field->max_value);
    // Values past the field's count are checked but not stored, so they cannot spill into the next
    // field. close_field then refuses the file for the wrong count.
    if (index < field->count) table_values(tables)[field->offset + index] = int32_t(value);
    return true;
}

bool TableReader::close_field() {
    // A null field means no field is open, as after a blank or comment line, and that is not a
    // fault. A wrong count is reported at the line of the field's name, not where its values
    // stopped.
    if (field && value_count != field->count)
        return fail(field_line, field->name, "%d values, %d expected", value_count, field->count);
    field = nullptr;
    return true;
}

// One physical line, its newline removed. `continued`: the line before
// ended in '\', so this one carries on that field's values.
bool TableReader::take_line(char* text, int line, bool continued) {
    char* cursor = nullptr;
    // strtok_r cuts text in place and keeps its position in cursor.
    char* token = strtok_r(text, blanks, &cursor);
    if (!continued) {
        // Leading blanks are skipped before this test, so "  # x" is a comment too. A '#' after a
        // field name reaches take_value and is refused as not an integer.
        if (!token || token[0] == '#') return true;
        field = find_table_field(token);
        if (!field) return fail(line, token, "unknown name");
        // The pointer difference gives the field's position in table_fields, the index of
        // given_on.
        const int index = int(field - table_fields);
        if (given_on[index] != 0) return fail(line, token, "given twice (first on line %d)", given_on[index]);
        given_on[index] = line;
        field_line = line;
        value_count = 0;
        // This moves past the name to the values on the same line. A name with no values is
        // allowed here and is checked by close_field.
        token = strtok_r(nullptr, blanks, &cursor);
    }
    for (; token; token = strtok_r(nullptr, blanks, &cursor))
        if (!take_value(token, line)) return false;
    return true;
}

// Removes the newline and trailing blanks, then a final '\'; true when
// there was one.
bool strip_continuation(char* text) {
    size_t length = std::strlen(text);
    while (length > 0 && std::strchr(blanks, text[length - 1])) text[--length] = '\0';
    if (length == 0 || text[length - 1] != '\\') return false;
    text[length - 1] = '\0';
    return true;
}

// The first word of a line, for naming it in a message ("" when none).
void first_word(const char* text, char* word, int size) {
    text += std::strspn(text, blanks);
    const int length = int(std::strcspn(text, blanks));
    // The length is clamped to size - 1 to stay inside the buffer. For example, a 100-character
    // word in a 64-byte buffer gives its first 63 characters.
    std::snprintf(word, size_t(size), "%.*s", length < size ? length : size - 1, text);
}

// This feeds each physical line to the reader and closes the open field at each line that does not
// end in '\'. It stops at the first fault.
bool read_lines(FILE* file, TableReader& reader) {
    char text[input_line_size];
    int line = 0;
    bool continued = false;
    int length = 0;
    for (FileLine got; (got = read_file_line(file, text, &length)) != FileLine::end;) {
        ++line;
        // A strlen shorter than the length read means a zero byte inside the line, which would end
        // the text early and hide the rest from the parser.
        if (got == FileLine::too_long || int(std::strlen(text)) < length) {
            char word[64];
            first_word(text, word, int(sizeof word));
            // On a continuation line the open field is named, and continued is only true while a
            // field is open. Otherwise the line's first word is named, or nothing for an empty
            // line.
            const char* name = continued ? reader.field->name : word[0] ? word : nullptr;
            if (got == FileLine::too_long)
                return reader.fail(line, name, "line longer than %d characters", max_line_length);
            return reader.fail(line, name, "line holds a zero byte");
        }
        // The '\' is stripped before tokenising, so it is never read as a value.
        const bool continues = strip_continuation(text);
        if (!reader.take_line(text, line, continued)) return false;
        // A comment or blank line ending in '\' continues nothing.
        continued = continues && reader.field;
        // Without a continuation, the field's count is checked at the end of its own line.
        if (!continued && !reader.close_field()) return false;
    }
    // This catches a field left open by a final '\' at the end of the file.
    return reader.close_field();
}

// Non-square fields go on the name's line. A square table puts each rank on its own indented line
// behind a '\', leaving the name alone on its line. The last rank has no '\', so the reader joins
// the lines back and closes the field there.
void write_values(FILE* file, const int32_t* values, const TableField& field) {
    if (field.shape != TableShape::squares) {
        for (int i = 0; i < field.count; ++i) std::fprintf(file, " %d", values[i]);
        std::fputc('\n', file);
        return;
    }
    // A diagram: one rank a line, rank 8 first.
    for (int i = 0; i < field.count; ++i) {
        if (i % 8 == 0) std::fputs(" \\\n   ", file);
        std::fprintf(file, " %4d", values[i]);
    }
    std::fputc('\n', file);
}

// Every line starts with '#', so the reader skips the whole header.
constexpr const char* file_header =
    "# Evaluation tables of Velkan: every number of the evaluation, loaded by\n"
    "# `load_tables <name>` (at the prompt or in velkan.ini) from\n"
    "# personality/<name>.tab and written by `save_tables <name>`.\n"
    "#\n"
    "# Each line that is not blank and does not start with '#' gives one named\n"
    "# value or table: its name, then exactly its count of integers, each within\n"
    "# the range shown in the comment above it. A line ending in '\\' continues\n"
    "# on the next one. Square tables are from white's view, as on a diagram:\n"
    "# rank 8 first, files a to h; black reads the mirrored square.\n"
    "#\n"
    "# A name left out of the file takes its built-in value, not the one in force\n"
    "# before the load: the file describes a whole set. An unknown or repeated\n"
    "# name, a wrong count or a value out of range refuses the whole file.\n";

// The sum of psq over the men on the board, as init_position makes it, and
// nothing else of the position touched.
void recompute_psq_sum(SearchState& state) {
    // For example, a white knight on a square adds psq[its code][that square] to psq_sum[white].
    // This must run after init_psq, as it reads the new psq.
    state.psq_sum[white] = state.psq_sum[black] = 0;
    for (int sq = 0; sq < 128; ++sq) {
        if (!on_board(sq)) continue;
        const int p = state.board[sq];
        if (p != empty) state.psq_sum[piece_colour[p]] += psq[p][sq];
    }
}

// "personality/<name>.tab"; false when the name does not fit.
bool table_file_name(const char* name, char* out, int size) {
    // snprintf returns the length the full name would have had, so a result of size or more means
    // it was cut. With size 256, "personality/" and ".tab" take 16 characters, so a 240-character
    // name gives 256 and is refused.
    const int length = std::snprintf(out, size_t(size), "personality/%s.tab", name);
    if (length < size) return true;
    emit("Error (name too long): %s\n", name);
    return false;
}

}  // namespace

bool read_table_file(const char* path, EvalTables& out, std::string& error) {
    struct stat status;
    // stat checks the path before opening, so a missing path or a directory is refused with its
    // own message rather than read.
    if (stat(path, &status) != 0) {
        error = std::string("Tables ") + path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        error = std::string("Tables ") + path + ": not a regular file";
        return false;
    }
    FILE* file = std::fopen(path, "r");
    if (!file) {
        error = std::string("Tables ") + path + ": " + std::strerror(errno);
        return false;
    }
    TableReader reader(path);
    const bool read = read_lines(file, reader);
    // ferror is read before fclose, since the stream may not be queried after it is closed.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    // A parse fault takes precedence over a read error in the message.
    if (!read) {
        error = reader.error;
        return false;
    }
    if (failed) {
        error = std::string("Tables ") + path + ": read error";
        return false;
    }
    // out is written only on success, so a refused file leaves it untouched.
    out = reader.tables;
    return true;
}

bool write_table_file(const char* path, const EvalTables& tables, std::string& error) {
    // Opening with "w" empties an existing file before anything is written.
    FILE* file = std::fopen(path, "w");
    if (!file) {
        error = std::string("Tables ") + path + ": cannot be written (" + std::strerror(errno) + ")";
        return false;
    }
    std::fputs(file_header, file);
    const int32_t* values = table_values(tables);
    for (int i = 0; i < table_field_count; ++i) {
        const TableField& field = table_fields[i];
        const FieldNote* note = find_note(field.name);
        // A heading line comes before the first field of each group.
        if (note && note->group) std::fprintf(file, "\n# ---- %s ----\n", note->group);
        std::fprintf(file, "# %s (%d..%d): %s\n", field.name, field.min_value, field.max_value,
                     note ? note->note : "");
        std::fputs(field.name, file);
        write_values(file, values + field.offset, field);
    }
    // Buffered output can fail when fclose flushes it, so both the error flag and fclose's result
    // are checked.
    const bool written = std::ferror(file) == 0;
    if (std::fclose(file) != 0 || !written) {
        error = std::string("Tables ") + path + ": write error";
        return false;
    }
    return true;
}

void set_tables_in_force(const EvalTables& tables, SearchState& game) {
    // The order matters: init_psq reads tables_in_force, and recompute_psq_sum reads the rebuilt
    // psq.
    tables_in_force = tables;
    init_psq();
    recompute_psq_sum(game);
    // A slot with no cache or pawn table yields null and is skipped.
    for (int slot = 0; slot < max_workers; ++slot) {
        if (EvalCache* cache = worker_eval_cache(slot)) clear_eval_table(*cache);
        if (PawnTable* table = worker_pawn_table(slot)) clear_pawn_table(*table);
    }
}

bool command_load_tables(const char* name, SearchState& game) {
    char file_name[name_size];
    if (!table_file_name(name, file_name, int(sizeof file_name))) return false;
    // The buffer has room for the data directory plus the longest relative name table_file_name
    // accepts.
    char path[data_dir_size + sizeof file_name];
    data_path(file_name, path, int(sizeof path));
    EvalTables loaded;
    std::string error;
    // loaded is used only when the read succeeds, so the tables in force stay as they were on any
    // fault.
    if (!read_table_file(path, loaded, error)) {
        emit("%s\n", error.c_str());
        return false;
    }
    set_tables_in_force(loaded, game);
    return true;
}

bool command_save_tables(const char* name) {
    char file_name[name_size];
    if (!table_file_name(name, file_name, int(sizeof file_name))) return false;
    std::string error;
    // The relative name is used as it is, so the file goes under personality in the working
    // directory. fopen does not create that directory, so it must exist.
    if (!write_table_file(file_name, tables_in_force, error)) {
        emit("%s\n", error.c_str());
        return false;
    }
    return true;
}
