#pragma once
// Table files: the whole EvalTables record as plain text,
// "personality/<name>.tab". Each line that is neither blank nor a comment
// ('#' after optional blanks) gives one field of table_fields: its name,
// then exactly its count of decimal integers; a line ending in '\'
// continues on the next one (the writer puts each rank of a square table
// on a line of its own that way). A field absent from the file takes its
// built-in value from default_tables, not the value in force: a file
// describes a whole set. A file is read whole and checked before anything
// is applied; any fault refuses it with one line naming the file, the line
// and the field.

#include <string>

#include "eval/table_set.h"
#include "search/search_state.h"

// Reads the file at `path` into `out`, starting from default_tables. False
// with a one-line message in `error` (no newline) on a missing or
// unreadable file, a path that is not a regular file, an unknown or
// repeated name, a wrong count of values, a token that is not an integer,
// a value outside its field's range or a line longer than max_line_length;
// `out` is then left as it was.
bool read_table_file(const char* path, EvalTables& out, std::string& error);

// Writes every field of `tables` to `path`, under a header explaining the
// format and with a comment line before each field. False with a one-line
// message when the file cannot be written.
bool write_table_file(const char* path, const EvalTables& tables, std::string& error);

// Puts `tables` in force between searches: rebuilds the piece-square table,
// recomputes the game position's psq_sum (the history stays valid: make and
// unmake work from psq alone) and empties every search thread's evaluation
// cache and pawn table, which hold values made with the old numbers. The
// transposition table is kept.
void set_tables_in_force(const EvalTables& tables, SearchState& game);

// Command `load_tables`: reads "personality/<name>.tab" (from the data
// directory) and puts it in force; on any fault prints the message and
// keeps the tables in force. Command `save_tables`: writes the tables in
// force to "personality/<name>.tab" in the working directory. False (after
// the message) on failure.
bool command_load_tables(const char* name, SearchState& game);
bool command_save_tables(const char* name);
