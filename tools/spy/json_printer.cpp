/*
 * Turns traffic records and events into JSON objects and queues each as one line of text. Record
 * builds the common keys first, then either the reason or the decoded frame, whose fields come
 * from Fields. Keys appear in the order they are assigned, because the objects are ordered.
 */
#include "spy/printers.h"

#include <nlohmann/json.hpp>

#include "common/hex.h"

namespace talvex::spy {
namespace {

using nlohmann::ordered_json;

// An indent of -1 keeps the object on one line. Invalid UTF-8 is replaced, where the default
// handler would throw.
std::string Dump(const ordered_json& object)
{
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

ordered_json Fields(const tools::FrameDescription& f)
{
    ordered_json fields = ordered_json::object();
    for (const tools::FrameField& field : f.fields) {
        // A field of a record goes into the record's object.
        const std::size_t dot = field.name.find('.');
        // A name such as "a.b" is split at its first dot and stored as fields["a"]["b"], so names
        // with the same prefix share one object; a name without a dot becomes a plain key.
        ordered_json& value = dot == std::string::npos
                                  ? fields[field.name]
                                  : fields[field.name.substr(0, dot)][field.name.substr(dot + 1)];
        switch (field.kind) {
            case tools::FrameField::Kind::kNumber:
                value = field.number;
                break;
            case tools::FrameField::Kind::kBytes:
                value = tools::HexBytes(field.bytes);
                break;
            case tools::FrameField::Kind::kText:
                value = field.text;
                break;
        }
    }
    return fields;
}

}  // namespace

void JsonPrinter::Record(const TrafficRecord& r)
{
    ordered_json o;
    o["time"] = base_.UtcText(r.time);
    o["session"] = r.session;
    o["direction"] = r.direction == Direction::kToController ? "to_controller" : "to_host";
    o["hex"] = tools::HexBytes(r.bytes);
    o["frame"] = r.frame.has_value();
    if (!r.frame) {
        o["reason"] = r.reason;
        out_.Print(Dump(o));
        return;
    }
    const tools::FrameDescription& f = *r.frame;
    o["crc_ok"] = f.crcOk;
    o["address"] = f.address;
    if (f.command) {
        // Converted to a one-character string, since a number would print as its code: 0x47
        // becomes "G".
        o["command"] = std::string(1, static_cast<char>(*f.command));
    }
    o["name"] = f.name;
    if (f.status) {
        o["status"] = *f.status;
    }
    o["fields"] = Fields(f);
    if (!f.note.empty()) {
        o["note"] = f.note;
    }
    if (r.sinceRequest) {
        // Fractions are kept by the double: 620 microseconds give 0.62.
        o["since_request_ms"] = std::chrono::duration<double, std::milli>(*r.sinceRequest).count();
    }
    out_.Print(Dump(o));
}

void JsonPrinter::Event(const SpyEvent& e)
{
    ordered_json o;
    o["time"] = base_.UtcText(e.time);
    // Session 0 marks an event that belongs to no session, such as the decoder's notice of skipped
    // bytes, so the key is left out.
    if (e.session != 0) {
        o["session"] = e.session;
    }
    o["event"] = e.what;
    o["detail"] = e.detail;
    out_.Print(Dump(o));
}

}  // namespace talvex::spy
