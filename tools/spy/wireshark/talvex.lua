-- Wireshark dissector for the captures of talvex-spy --pcap: every chunk
-- the spy forwarded is a packet (link type USER0) with an 8-byte header
-- (version 1, direction, two zero bytes, session big-endian) before the
-- chunk's bytes, which hold frames of the portal controller protocol:
--   Len, address, command (host to controller) or status (controller to
--   host), data, CRC-16 low byte first.
-- Use: tshark -X lua_script:talvex.lua -r capture.pcap, or copy this file
-- into Wireshark's personal plugins folder.
--
-- Replies carry no command byte: their layout follows from the request
-- before them in the same session, as the spy decodes them.

local talvex = Proto("talvex", "Talvex portal controller protocol")

local directions = {[0] = "host to controller", [1] = "controller to host", [2] = "session ended"}

-- The commands a controller knows, by command byte, with the data length
-- each takes (a function for those whose length varies).
local commands = {
    [0x40] = {"clock", 6},
    [0x41] = {"acknowledge", 0},
    [0x42] = {"buzzer and LEDs", 6},
    [0x43] = {"channel or tag message", 0},
    [0x44] = {"clear buffer", 0},
    [0x46] = {"set configuration", 7},
    [0x47] = {"identity", 0},
    [0x4B] = {"set address", 2},
    [0x4C] = {"EAS message", 0},
    [0x4D] = {"mode", 1},
    [0x4E] = {"infrared direction", 1},
    [0x4F] = {"relay", 1},
    [0x52] = {"get configuration", 0},
    [0x57] = {"voice prompt", 2},
    [0x5A] = {"reader connection", 0},
    [0x64] = {"document", "document"},
    [0x66] = {"set alarm rules", 125},
    [0x67] = {"get EAS work style", 0},
    [0x69] = {"get read parameters", 0},
    [0x6A] = {"set work parameters", 4},
    [0x6B] = {"get work parameters", 0},
    [0x6E] = {"read count", 3},
    [0x71] = {"set read parameters", "read parameters"},
    [0x72] = {"alarm rules or inventory", "rules or inventory"},
    [0x73] = {"set EAS work style", 2},
    [0x74] = {"statistics", 0},
    [0x75] = {"clear statistics", 0},
}

local f = {
    session = ProtoField.uint32("talvex.session", "Session"),
    direction = ProtoField.uint8("talvex.direction", "Direction", base.DEC, directions),
    frame = ProtoField.bytes("talvex.frame", "Frame", base.SPACE),
    length = ProtoField.uint8("talvex.length", "Length"),
    address = ProtoField.uint8("talvex.address", "Address", base.HEX),
    command = ProtoField.uint8("talvex.command", "Command", base.HEX),
    status = ProtoField.uint8("talvex.status", "Status", base.HEX),
    name = ProtoField.string("talvex.name", "Name"),
    data = ProtoField.bytes("talvex.data", "Data", base.SPACE),
    crc = ProtoField.uint16("talvex.crc", "CRC", base.HEX),
    crc_ok = ProtoField.bool("talvex.crc_ok", "CRC good"),
    note = ProtoField.string("talvex.note", "Note"),
    not_frame = ProtoField.bytes("talvex.not_frame", "Not a frame", base.SPACE),
    info = ProtoField.bytes("talvex.info", "Info", base.SPACE),
    mode = ProtoField.uint8("talvex.mode", "Mode"),
    ir_direction = ProtoField.uint8("talvex.ir_direction", "Infrared direction"),
    reader = ProtoField.string("talvex.reader", "Reader"),
    clock = ProtoField.string("talvex.clock", "Clock"),
    config = ProtoField.bytes("talvex.config", "Configuration", base.SPACE),
    head = ProtoField.bytes("talvex.head", "Head", base.SPACE),
    flag = ProtoField.uint8("talvex.flag", "Flag"),
    tag = ProtoField.bytes("talvex.tag", "Tag", base.SPACE),
    eas = ProtoField.bytes("talvex.eas", "EAS", base.SPACE),
    params = ProtoField.bytes("talvex.params", "Parameters", base.SPACE),
    pair = ProtoField.bytes("talvex.pair", "Pair", base.SPACE),
    bit_length = ProtoField.uint8("talvex.bit_length", "Bit length"),
    bits = ProtoField.bytes("talvex.bits", "Bits", base.SPACE),
    work_params = ProtoField.bytes("talvex.work_params", "Work parameters", base.SPACE),
    eas_style = ProtoField.bytes("talvex.eas_style", "EAS work style", base.SPACE),
    rule_param = ProtoField.uint8("talvex.rule_param", "Rule parameter"),
    rule1 = ProtoField.bytes("talvex.rule1", "Rule 1", base.SPACE),
    rule2 = ProtoField.bytes("talvex.rule2", "Rule 2", base.SPACE),
}
for record = 1, 3 do
    f["stat" .. record .. ".value16"] = ProtoField.uint16(
        "talvex.stat" .. record .. ".value16", "Record " .. record .. " value16")
    f["stat" .. record .. ".value8"] = ProtoField.uint8(
        "talvex.stat" .. record .. ".value8", "Record " .. record .. " value8")
end
local field_list = {}
for _, field in pairs(f) do
    field_list[#field_list + 1] = field
end
talvex.fields = field_list

local kTagHead = 6
local kAlarmRule = 62
local kMostData = 255 - 5

-- The fields of the frame being dissected, as "name value" words for the
-- Info column, as the spy prints them.
local words = {}

local function hex(range)
    local text = {}
    for i = 0, range:len() - 1 do
        text[#text + 1] = string.format("%02X", range(i, 1):uint())
    end
    return table.concat(text, " ")
end

local function add_bytes(tree, name, range)
    tree:add(f[name], range)
    words[#words + 1] = name .. " " .. hex(range)
end

local function add_number(tree, name, range)
    tree:add(f[name], range)
    words[#words + 1] = name .. " " .. range:uint()
end

local function add_text(tree, name, range, text)
    tree:add(f[name], range, text)
    words[#words + 1] = name .. " " .. text
end

local function bytes_field(name)
    return function(tree, data) add_bytes(tree, name, data) end
end

local function number_field(name)
    return function(tree, data) add_number(tree, name, data(0, 1)) end
end

local function clock_text(data)
    return string.format("%04u-%02u-%02u %02u:%02u:%02u", 2000 + data(0, 1):uint(),
        data(1, 1):uint(), data(2, 1):uint(), data(3, 1):uint(), data(4, 1):uint(),
        data(5, 1):uint())
end

local function statistics(tree, data)
    for record = 1, 3 do
        local at = (record - 1) * 3
        tree:add_le(f["stat" .. record .. ".value16"], data(at, 2))
        tree:add(f["stat" .. record .. ".value8"], data(at + 2, 1))
        words[#words + 1] = string.format("stat%d value16=%d value8=%d", record,
            data(at, 2):le_uint(), data(at + 2, 1):uint())
    end
end

local function tag_message(tree, data)
    if data:len() <= kTagHead then
        if data:len() > 0 then add_bytes(tree, "data", data) end
        return
    end
    add_bytes(tree, "head", data(0, kTagHead))
    add_number(tree, "flag", data(kTagHead, 1))
    if data(kTagHead, 1):uint() ~= 0 and data:len() > kTagHead + 1 then
        add_bytes(tree, "tag", data(kTagHead + 1))
    end
end

-- The layout of the data of a reply: the least and most bytes, and how to
-- read them; nil for a reply that carries none.
local function layout_for(command, request_data_length)
    if command == 0x47 then return 3, 3, bytes_field("info")
    elseif command == 0x4D then return 1, 1, number_field("mode")
    elseif command == 0x4E then return 1, 1, number_field("ir_direction")
    elseif command == 0x5A then
        return 1, 1, function(tree, data)
            local connected = bit.band(data(0, 1):uint(), 0x80) ~= 0
            add_text(tree, "reader", data(0, 1), connected and "connected" or "not connected")
        end
    elseif command == 0x40 then
        return 6, 6, function(tree, data) add_text(tree, "clock", data, clock_text(data)) end
    elseif command == 0x52 then return 7, 7, bytes_field("config")
    elseif command == 0x43 then return 0, kMostData, tag_message
    elseif command == 0x4C then
        return 0, kMostData, function(tree, data)
            if data:len() > 0 then add_bytes(tree, "eas", data) end
        end
    elseif command == 0x74 then return 9, 9, statistics
    elseif command == 0x69 then
        return 8, kMostData, function(tree, data)
            add_bytes(tree, "params", data(0, 5))
            add_bytes(tree, "pair", data(5, 2))
            add_number(tree, "bit_length", data(7, 1))
            if data:len() > 8 then add_bytes(tree, "bits", data(8)) end
        end
    elseif command == 0x6B then return 4, 4, bytes_field("work_params")
    elseif command == 0x67 then return 2, 2, bytes_field("eas_style")
    elseif command == 0x72 and request_data_length == 0 then
        return 1 + 2 * kAlarmRule, 1 + 2 * kAlarmRule, function(tree, data)
            add_number(tree, "rule_param", data(0, 1))
            add_bytes(tree, "rule1", data(1, kAlarmRule))
            add_bytes(tree, "rule2", data(1 + kAlarmRule, kAlarmRule))
        end
    end
    return 0, 0, nil
end

local function reply_fields(tree, command, request_data_length, data)
    local least, most, read = layout_for(command, request_data_length)
    local length = data and data:len() or 0
    if length < least or length > most then
        local more = most > least and " or more" or ""
        tree:add(f.note, length .. " data bytes, the layout has " .. least .. more)
        if length > 0 then add_bytes(tree, "data", data) end
        return
    end
    if read and length > 0 then read(tree, data) end
end

local function crc16(tvb, offset, length)
    local crc = 0xFFFF
    for i = offset, offset + length - 1 do
        crc = bit.bxor(crc, tvb(i, 1):uint())
        for _ = 1, 8 do
            if bit.band(crc, 1) ~= 0 then
                crc = bit.bxor(bit.rshift(crc, 1), 0x8408)
            else
                crc = bit.rshift(crc, 1)
            end
        end
    end
    return crc
end

local function command_name(command)
    local known = commands[command]
    return known and known[1] or string.format("unknown command 0x%02X", command)
end

-- Per session: the latest request waiting for its reply. Per packet, what
-- it answered, so that a second pass over the capture decodes the same.
local waiting = {}
local answered = {}

local function frame_at(tvb, offset)
    local left = tvb:len() - offset
    local length = tvb(offset, 1):uint()
    if length < 4 or length > left then
        return nil
    end
    return length, crc16(tvb, offset, length) == 0
end

local function dissect_frame(tvb, pinfo, tree, offset, length, crc_ok, to_controller, session)
    words = {}
    local frame = tvb(offset, length)
    local sub = tree:add(talvex, frame)
    sub:add(f.frame, frame)
    sub:add(f.length, tvb(offset, 1))
    sub:add(f.address, tvb(offset + 1, 1))
    local data = length > 5 and tvb(offset + 3, length - 5) or nil
    local name
    if to_controller then
        local command = tvb(offset + 2, 1):uint()
        sub:add(f.command, tvb(offset + 2, 1))
        name = command_name(command)
        if data then sub:add(f.data, data) end
        if not pinfo.visited then
            waiting[session] = crc_ok and command ~= 0x41 and
                {command = command, data_length = length - 5} or nil
        end
    else
        local key = pinfo.number .. ":" .. offset
        if not pinfo.visited then
            answered[key] = waiting[session] or false
            waiting[session] = nil
        end
        local request = answered[key]
        local status = tvb(offset + 2, 1):uint()
        if not request then
            if status == 0x43 or status == 0x4C then
                name = status == 0x43 and "active tag message" or "active EAS message"
                sub:add(f.command, tvb(offset + 2, 1))
                reply_fields(sub, status, 0, data)
            else
                name = "reply to no request"
                sub:add(f.status, tvb(offset + 2, 1))
            end
        else
            name = "reply to " .. command_name(request.command)
            sub:add(f.status, tvb(offset + 2, 1))
            local message = request.command == 0x43 or request.command == 0x4C
            if commands[request.command] then
                if bit.band(status, 0x0F) == 0 or message then
                    reply_fields(sub, request.command, request.data_length, data)
                elseif data then
                    sub:add(f.data, data)
                end
            end
        end
    end
    sub:add(f.name, name)
    sub:add_le(f.crc, tvb(offset + length - 2, 2))
    sub:add(f.crc_ok, crc_ok)
    sub:append_text(": " .. name .. (crc_ok and "" or " (CRC BAD)"))
    local fields = #words > 0 and " | " .. table.concat(words, " ") or ""
    return name .. fields .. (crc_ok and "" or " | CRC BAD")
end

function talvex.dissector(tvb, pinfo, tree)
    if tvb:len() < 8 or tvb(0, 1):uint() ~= 1 then
        return 0
    end
    pinfo.cols.protocol = "TALVEX"
    local direction = tvb(1, 1):uint()
    local session = tvb(4, 4):uint()
    tree:add(f.session, tvb(4, 4))
    tree:add(f.direction, tvb(1, 1))
    local names = {}
    if direction == 2 then
        names[1] = "session ended"
    end
    local offset = 8
    while direction < 2 and offset < tvb:len() do
        local length, crc_ok = frame_at(tvb, offset)
        if not length then
            tree:add(f.not_frame, tvb(offset))
            names[#names + 1] = "not a frame"
            break
        end
        names[#names + 1] = dissect_frame(tvb, pinfo, tree, offset, length, crc_ok,
            direction == 0, session)
        offset = offset + length
    end
    pinfo.cols.info = string.format("#%d %s %s", session,
        direction == 0 and "host>ctl" or (direction == 1 and "ctl>host" or ""),
        table.concat(names, ", "))
    return tvb:len()
end

DissectorTable.get("wtap_encap"):add(wtap.USER0, talvex)
