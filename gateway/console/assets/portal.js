// A portal's state and a form for every command of the gateway's catalogue:
// fields checked here against the command's schema before anything is
// sent, and checked again by the gateway.
'use strict';

(() => {
    const {el} = Talvex;
    const portalId = new URLSearchParams(location.search).get('id') || '';
    const families = document.getElementById('families');
    let serial = 0;

    function stateRows(portal) {
        const identity = portal.identity;
        const stats = portal.stats;
        const rows = [
            ['Link', Talvex.linkState(portal) + ' since ' + Talvex.localTime(portal.since)],
            ['Endpoint', portal.endpoint],
            ['Last error', Talvex.lastError(portal) || 'none'],
            ['Identity', identity ? 'address ' + identity.address + ', information bytes ' + identity.info : 'not read yet'],
            ['Clock drift', portal.clock_drift_ms === null || portal.clock_drift_ms === undefined
                ? 'not read yet' : (portal.clock_drift_ms / 1000).toFixed(1) + ' s (the portal minus the gateway)'],
            ['Statistics', stats ? ['stat1', 'stat2', 'stat3'].map((s) =>
                s + ' value16=' + stats[s].value16 + ' value8=' + stats[s].value8).join(', ') +
                ' (read ' + Talvex.localTime(stats.read_at) + ')' : 'not read yet'],
            ['Counters', Object.entries(portal.counters || {}).map(([k, v]) => k.replace(/_/g, ' ') + ' ' + v).join(', ')],
            ['Outbox', Talvex.outbox(portal) || 'none'],
        ];
        if (portal.acknowledgements_held) {
            rows.push(['Store', 'full: acknowledgements held back']);
        }
        return rows.map(([name, value]) => el('tr', {}, el('th', {scope: 'row'}, name), el('td', {}, value)));
    }

    // The forms of the portal page, grouped by setting family, for the
    // commands of the gateway's catalogue. Byte strings travel as hex.
    const kFamilies = [
        {id: 'identity', title: 'Identity and reader', commands: [
            {name: 'get_info', label: 'Read the identity'},
            {name: 'get_reader_connection', label: "Read the reader's connection"}]},
        {id: 'clock', title: 'Clock', commands: [
            {name: 'get_clock', label: 'Read the clock'},
            {name: 'set_clock', label: "Set the clock (empty: the gateway's time)",
             args: [{name: 'clock', type: 'clock', optional: true}]}]},
        {id: 'configuration', title: 'Configuration', commands: [
            {name: 'get_configuration', label: 'Read the configuration'},
            {name: 'set_configuration', label: 'Write the configuration', args: [{name: 'bytes', type: 'bytes', length: 7}]}]},
        {id: 'work_parameters', title: 'Work parameters', commands: [
            {name: 'get_work_parameters', label: 'Read the work parameters'},
            {name: 'set_work_parameters', label: 'Write the work parameters', args: [{name: 'bytes', type: 'bytes', length: 4}]}]},
        {id: 'read_parameters', title: 'Read parameters', commands: [
            {name: 'get_read_parameters', label: 'Read the read parameters'},
            {name: 'set_read_parameters', label: 'Write the read parameters', args: [
                {name: 'params', type: 'bytes', length: 5}, {name: 'pair', type: 'bytes', length: 2},
                {name: 'bit_length', type: 'byte'}, {name: 'bits', type: 'bytes', lengthFromBits: 'bit_length'}]}]},
        {id: 'eas_work_style', title: 'EAS work style', commands: [
            {name: 'get_eas_work_style', label: 'Read the EAS work style'},
            {name: 'set_eas_work_style', label: 'Write the EAS work style', args: [{name: 'bytes', type: 'bytes', length: 2}]}]},
        {id: 'eas_alarm_rules', title: 'EAS alarm rules', commands: [
            {name: 'get_eas_alarm_rules', label: 'Read the alarm rules'},
            {name: 'set_eas_alarm_rules', label: 'Write the alarm rules', args: [
                {name: 'param', type: 'byte'}, {name: 'rule1', type: 'bytes', length: 62},
                {name: 'rule2', type: 'bytes', length: 62}]}]},
        {id: 'ir_direction', title: 'Infrared direction', commands: [
            {name: 'set_ir_direction', label: 'Set the direction', args: [{name: 'direction', type: 'byte'}]}]},
        {id: 'inventory', title: 'Inventory', commands: [
            {name: 'set_inventory', label: 'Set the inventory status', args: [{name: 'status', type: 'byte'}]}]},
        {id: 'outputs', title: 'Outputs to test', commands: [
            {name: 'buzzer_led', label: 'Buzzer and LEDs', args: [{name: 'bytes', type: 'bytes', length: 6}]},
            {name: 'relay', label: 'Relay', args: [{name: 'value', type: 'byte'}]},
            {name: 'voice', label: 'Voice prompt', args: [{name: 'value', type: 'byte'}]}]},
        {id: 'statistics', title: 'Statistics', commands: [
            {name: 'get_statistics', label: 'Read the statistics'},
            {name: 'clear_statistics', label: 'Clear the statistics'}]},
    ];

    // The argument's value from its field, or an error sentence; `form` has
    // the values read so far, for lengths that hang on another field.
    function readArgument(arg, text, form) {
        text = text.trim();
        if (arg.optional && text === '') return {skip: true};
        if (arg.type === 'bytes') {
            const parts = text === '' ? [] : text.split(/[\s,]+/);
            const bad = parts.find((part) => !/^[0-9a-fA-F]{1,2}$/.test(part));
            if (bad !== undefined) {
                return {error: arg.name + ': "' + bad + '" is not a hex byte (00 to FF)'};
            }
            const length = arg.lengthFromBits ? Math.ceil((form[arg.lengthFromBits] || 0) / 8) : arg.length;
            if (parts.length !== length) {
                return {error: arg.name + ' takes ' + length + ' bytes, got ' + parts.length};
            }
            return {value: parts.map((part) => part.toUpperCase().padStart(2, '0')).join(' ')};
        }
        if (arg.type === 'clock') {
            if (!/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}$/.test(text)) {
                return {error: arg.name + ' must be a date and time such as 2026-12-25T10:15:02, got "' + text + '"'};
            }
            return {value: text};
        }
        if (!/^\d{1,3}$/.test(text) || Number(text) > 255) {
            return {error: arg.name + ' must be a whole number from 0 to 255, got "' + text + '"'};
        }
        return {value: Number(text)};
    }

    function showValue(value) {
        if (Array.isArray(value)) return value.join(' ');
        if (value && typeof value === 'object') return JSON.stringify(value);
        return String(value);
    }

    function fillFamily(family, values) {
        for (const [name, value] of Object.entries(values)) {
            for (const input of document.querySelectorAll('[data-family="' + CSS.escape(family) + '"] [data-arg="' +
                                                          CSS.escape(name) + '"]')) {
                input.value = showValue(value);
            }
        }
    }

    function showResult(output, answer) {
        const body = answer.body || {};
        const ok = answer.ok && (body.result === undefined || body.result === 0);
        output.className = 'result ' + (ok ? 'ok' : 'failed');
        // A failure in the gateway's one error form, which holds the
        // result's code, name and the library's detail; a success as its
        // result text and code.
        const head = body.error
            ? body.error
            : (body.result_text || body.result_name || (ok ? 'done' : 'refused')) +
              ' (' + (body.result ?? answer.status) + ')';
        const detail = !body.error && body.detail ? body.detail : '';
        const values = body.values || {};
        output.replaceChildren(
            el('strong', {}, head), detail ? ' ' + detail : '',
            Object.keys(values).length ? el('ul', {}, Object.entries(values).map(([name, value]) =>
                el('li', {}, name + ': ' + showValue(value)))) : null);
        return ok ? values : null;
    }

    function commandForm(family, command) {
        const id = 'cmd-' + (++serial);
        const output = el('div', {class: 'result', id: id + '-result', role: 'status', 'aria-live': 'polite'});
        const inputs = (command.args || []).map((arg) => {
            const inputId = id + '-' + arg.name;
            const hint = {bytes: arg.length ? arg.length + ' hex bytes' : 'hex bytes', byte: '0 to 255',
                          clock: 'YYYY-MM-DDThh:mm:ss'}[arg.type];
            const input = el('input', {id: inputId, name: arg.name, 'data-arg': arg.name,
                                       'aria-describedby': id + '-result', autocomplete: 'off',
                                       inputmode: arg.type === 'byte' ? 'numeric' : null});
            return {arg, input, label: el('label', {for: inputId}, arg.name.replace(/_/g, ' ') + ' (' + hint + ')', input)};
        });
        const button = el('button', {type: 'submit', 'data-command': command.name},
            command.name.startsWith('get_') ? 'Read' : 'Send');
        const form = el('form', {'data-command-form': command.name, novalidate: true},
            el('fieldset', {},
                el('legend', {}, command.label),
                inputs.map((i) => i.label), el('div', {}, button), output));
        form.addEventListener('submit', async (submit) => {
            submit.preventDefault();
            const body = {request_id: crypto.randomUUID ? crypto.randomUUID() : String(Date.now()) + Math.random()};
            const errors = [];
            for (const {arg, input} of inputs) {
                const read = readArgument(arg, input.value, body);
                input.setAttribute('aria-invalid', read.error ? 'true' : 'false');
                if (read.error) errors.push(read.error);
                else if (!read.skip) body[arg.name] = read.value;
            }
            if (errors.length) {
                output.className = 'result failed';
                output.textContent = 'Not sent: ' + errors.join('; ');
                return;
            }
            button.disabled = true;
            output.className = 'result';
            output.textContent = 'Sending…';
            try {
                const answer = await Talvex.api('/console/api/portals/' + encodeURIComponent(portalId) +
                                                '/commands/' + encodeURIComponent(command.name),
                                                {method: 'POST', body});
                const values = showResult(output, answer);
                if (values) fillFamily(family, values);
            } finally {
                button.disabled = false;
            }
        });
        return form;
    }

    // The catalogue says which commands this gateway has and which of them
    // change the portal; a viewer gets the others only.
    function draw(catalogue, session) {
        const known = new Map(catalogue.map((c) => [c.name, c]));
        const operator = session.role === 'operator';
        document.getElementById('viewer-note').hidden = operator;
        const sections = [];
        for (const family of kFamilies) {
            const commands = family.commands.filter((c) => known.has(c.name) &&
                                                    (operator || !known.get(c.name).changes_portal));
            if (commands.length === 0) continue;
            const title = 'family-' + family.id;
            sections.push(el('section', {class: 'panel', 'data-family': family.id, 'aria-labelledby': title},
                el('h3', {id: title}, family.title), commands.map((c) => commandForm(family.id, c))));
        }
        families.replaceChildren(...sections);
    }

    Talvex.start('').then(async (session) => {
        const [portals, catalogue] = await Promise.all([Talvex.portals(), Talvex.api('/console/api/catalogue')]);
        const portal = portals.find((p) => p.id === portalId);
        if (!portal) {
            document.getElementById('portal-title').textContent = 'No portal "' + portalId + '"';
            return;
        }
        document.getElementById('portal-title').textContent = 'Portal ' + (portal.name || portal.id);
        document.title = 'Portal ' + (portal.name || portal.id) + ': talvexd console';
        document.getElementById('portal-state').replaceChildren(...stateRows(portal));
        const commands = Array.isArray(catalogue.body) ? catalogue.body : (catalogue.body.commands || []);
        draw(commands, session);
        setInterval(async () => {
            const fresh = (await Talvex.portals()).find((p) => p.id === portalId);
            if (fresh) document.getElementById('portal-state').replaceChildren(...stateRows(fresh));
        }, 5000);
        document.body.dataset.loaded = 'true';
    });
})();
