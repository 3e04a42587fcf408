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
        const rows = [
            ['Link', Talvex.linkState(portal)],
            ['Since', Talvex.localTime(Talvex.linkField(portal, 'since'))],
            ['Error detail', Talvex.linkField(portal, 'detail') ?? portal.last_error ?? ''],
        ];
        for (const name of ['address', 'identity', 'reader', 'clock', 'clock_drift_ms', 'counters', 'outbox_depth']) {
            if (portal[name] !== undefined) {
                const value = portal[name];
                rows.push([name.replace(/_/g, ' '), typeof value === 'object' ? JSON.stringify(value) : value]);
            }
        }
        return rows.map(([name, value]) => el('tr', {}, el('th', {scope: 'row'}, name), el('td', {}, value)));
    }

    // The argument's value from its field, or an error sentence.
    function readArgument(arg, text) {
        const label = arg.label || arg.name;
        text = text.trim();
        if (arg.type === 'bytes') {
            const parts = text === '' ? [] : text.split(/[\s,]+/);
            const bytes = [];
            for (const part of parts) {
                if (!/^(0x[0-9a-fA-F]{1,2}|\d{1,3})$/.test(part) || Number(part) > 255) {
                    return {error: label + ': "' + part + '" is not a byte (0 to 255 or 0x00 to 0xFF)'};
                }
                bytes.push(Number(part));
            }
            if (arg.length !== undefined && bytes.length !== arg.length) {
                return {error: label + ' takes ' + arg.length + ' bytes, got ' + bytes.length};
            }
            if (arg.max_length !== undefined && bytes.length > arg.max_length) {
                return {error: label + ' takes at most ' + arg.max_length + ' bytes, got ' + bytes.length};
            }
            return {value: bytes};
        }
        if (arg.type === 'text') {
            if (arg.max_length !== undefined && text.length > arg.max_length) {
                return {error: label + ' takes at most ' + arg.max_length + ' characters'};
            }
            return {value: text};
        }
        if (arg.type === 'bool') {
            return {value: text === 'true'};
        }
        const min = arg.min ?? 0;
        const max = arg.max ?? 255;
        if (!/^(0x[0-9a-fA-F]+|-?\d+)$/.test(text) || Number(text) < min || Number(text) > max) {
            return {error: label + ' must be a whole number from ' + min + ' to ' + max + ', got "' + text + '"'};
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
        const head = body.result !== undefined
            ? (body.result_name || '') + ' (' + body.result + ')' + (body.result_text ? ': ' + body.result_text : '')
            : (ok ? 'done' : 'refused (' + answer.status + ')');
        const detail = body.error || body.detail || '';
        const values = body.values || {};
        output.replaceChildren(
            el('strong', {}, head), detail ? ' ' + detail : '',
            Object.keys(values).length ? el('ul', {}, Object.entries(values).map(([name, value]) =>
                el('li', {}, name + ': ' + showValue(value)))) : null);
        return ok ? values : null;
    }

    function commandForm(command) {
        const id = 'cmd-' + (++serial);
        const output = el('div', {class: 'result', id: id + '-result', role: 'status', 'aria-live': 'polite'});
        const inputs = (command.args || []).map((arg) => {
            const inputId = id + '-' + arg.name;
            const hint = arg.type === 'bytes'
                ? (arg.length !== undefined ? arg.length + ' bytes' : 'bytes')
                : (arg.type === 'text' ? 'text' : (arg.min ?? 0) + ' to ' + (arg.max ?? 255));
            const input = el('input', {id: inputId, name: arg.name, 'data-arg': arg.name, 'aria-describedby': id + '-result',
                                       inputmode: arg.type === 'int' ? 'numeric' : null, value: arg.default ?? ''});
            return {arg, input, label: el('label', {for: inputId}, (arg.label || arg.name) + ' (' + hint + ')', input)};
        });
        const button = el('button', {type: 'submit', 'data-command': command.name},
            command.reads && inputs.length === 0 ? 'Read' : 'Send');
        const form = el('form', {'data-command-form': command.name, novalidate: true},
            el('fieldset', {},
                el('legend', {}, command.summary || command.name.replace(/_/g, ' ')),
                inputs.map((i) => i.label), el('div', {}, button), output));
        form.addEventListener('submit', async (submit) => {
            submit.preventDefault();
            const body = {request_id: crypto.randomUUID ? crypto.randomUUID() : String(Date.now()) + Math.random()};
            const errors = [];
            for (const {arg, input} of inputs) {
                const read = readArgument(arg, input.value);
                input.setAttribute('aria-invalid', read.error ? 'true' : 'false');
                if (read.error) errors.push(read.error);
                else body[arg.name] = read.value;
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
                if (values) fillFamily(command.family || command.name, values);
            } finally {
                button.disabled = false;
            }
        });
        return form;
    }

    function draw(catalogue, session) {
        const groups = new Map();
        for (const command of catalogue) {
            const family = command.family || command.name;
            if (!groups.has(family)) groups.set(family, []);
            groups.get(family).push(command);
        }
        const operator = session.role === 'operator';
        document.getElementById('viewer-note').hidden = operator;
        families.replaceChildren(...[...groups].map(([family, commands]) =>
            el('section', {class: 'panel', 'data-family': family, 'aria-label': family.replace(/_/g, ' ')},
                el('h3', {}, family.replace(/_/g, ' ')),
                commands.filter((c) => operator || c.reads).map(commandForm))));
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
