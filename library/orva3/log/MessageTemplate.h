#pragma once
// A catalogue message's text cut once into its literal runs and its keys,
// so that a record fills it without splitting the text again. Filling gives
// exactly what UtilityString::fillPlaceholders(text, values, "%", true)
// gives: "%KEY%" takes the first value of that key (ASCII letters folded)
// not yet used, "%%" stands for one "%", and the values no key used follow
// as ", KEY=[value]". The values (and the keys of the pairs that follow)
// come from outside the catalogue: they go in as RecordText shows them
// (control bytes and what a strict Shift_JIS reader cannot read escaped);
// the catalogue's own text goes out as it is.
//
// A template may be bound to the values a record begins with (a session's
// address, port and account): the bound form holds them put in already,
// and filling it with the values that follow them gives, byte for byte,
// what filling the template with all of them gives.
#include <string>
#include <string_view>
#include <vector>

#include "orva3/log/RecordValue.h"
#include "orva3/type/PairList.h"

namespace orva3::log {

class MessageTemplate {
    struct Piece {
        bool key;
        // A literal run as written out, or a key in upper case.
        std::string text;
    };

public:
    explicit MessageTemplate(const std::string& text);

    // The text with the values put in; appended to out.
    void fill(const type::PairList& values, std::string& out) const;
    // The same from values seen where they are: nothing is allocated but
    // out's growth (none once out has room), for records of at most
    // FEW_VALUES values of plain text.
    void fill(RecordValues values, std::string& out) const;

    // Records with more values than this mark the used ones on the heap.
    static constexpr std::size_t FEW_VALUES = 32;

    // A template with its leading values put in.
    class Bound {
    public:
        // The text up to the first key the leading values left open, with
        // lead (a record's head) in front of it.
        const std::string& prefix() const { return prefix_; }
        // The rest of the text, with the following values put in, and the
        // pairs no key used (the leading ones first); appended to out.
        void fill(RecordValues following, std::string& out) const;

        // The rest, for values of the keys the form was bound for, in
        // their order: literal runs, all of them one after another
        // in literals(), each segment the run up to its end and then the
        // value of its index (none for -1), as RecordText shows it.
        struct Segment {
            std::size_t literalEnd;
            int value;
        };
        const std::string& literals() const { return literals_; }
        const std::vector<Segment>& segments() const { return segments_; }
        // The literal runs are printable ASCII (the same bytes in UTF-8).
        bool literalsPlain() const { return literalsPlain_; }
    private:
        friend class MessageTemplate;
        std::string prefix_;
        std::vector<Piece> rest_;
        // The leading pairs no key used, as they follow the text.
        std::string unusedLeading_;
        std::string literals_;
        std::vector<Segment> segments_;
        bool literalsPlain_ = true;
    };
    // This template bound to leading, with lead in front of its text; its
    // segments made for values of following's keys (their values unused).
    void bind(std::string_view lead, RecordValues leading, RecordValues following, Bound& bound) const;

private:
    // The pieces with the values put in, the values no key used marked in
    // used; then the pairs no key used, the first of them without its
    // comma unless started.
    static void fillPieces(const std::vector<Piece>& pieces, RecordValues values, bool* used, std::string& out);
    static void fillUnused(RecordValues values, const bool* used, bool started, std::string& out);
    // The bound form's steps for values of following's keys.
    static void makeSteps(RecordValues following, Bound& bound);

    std::vector<Piece> pieces;
};

}  // namespace orva3::log
