// The live feed, filtered and pausable, and the search over the store.
'use strict';

(() => {
    const {el} = Talvex;
    const kMaxRows = 500;
    const feed = document.getElementById('feed');
    const portalFilter = document.getElementById('portal-filter');
    const kindFilter = document.getElementById('kind-filter');
    const pause = document.getElementById('pause');
    const feedState = document.getElementById('feed-state');
    let paused = false;
    let held = [];
    // Milliseconds from each event's receipt at the gateway to its row on
    // screen, read by the browser tests.
    window.talvexEventLatencies = [];

    // The decoded fields of an event: everything in its data but the frame
    // and the bookkeeping.
    function fields(event) {
        const data = event.data || {};
        const skip = new Set(['portal', 'raw', 'seq', 'received_at']);
        return Object.entries(data)
            .filter(([name]) => !skip.has(name))
            .map(([name, value]) => name + '=' + (typeof value === 'object' ? JSON.stringify(value) : value))
            .join(' ');
    }

    function row(event) {
        const data = event.data || {};
        return el('tr', {'data-kind': Talvex.kindOf(event), 'data-portal': data.portal || ''},
            el('td', {class: 'when'}, Talvex.localTime(data.received_at || event.time)),
            el('td', {}, data.portal || ''),
            el('td', {}, Talvex.kindOf(event)),
            el('td', {}, fields(event)),
            el('td', {class: 'raw'}, data.raw || ''));
    }

    function matches(event) {
        const data = event.data || {};
        return (!portalFilter.value || data.portal === portalFilter.value) &&
            (!kindFilter.value || Talvex.kindOf(event) === kindFilter.value);
    }

    function show(event) {
        if (!matches(event)) return;
        feed.prepend(row(event));
        while (feed.rows.length > kMaxRows) feed.deleteRow(-1);
        requestAnimationFrame(() => {
            const received = Date.parse((event.data && event.data.received_at) || event.time);
            if (!isNaN(received)) window.talvexEventLatencies.push(Date.now() - received);
        });
    }

    // The two tables' heads and the two kind filters, from one list each.
    for (const head of document.querySelectorAll('thead.event-head')) {
        head.append(el('tr', {}, ['Received', 'Portal', 'Kind', 'Fields', 'Raw frame'].map((title) =>
            el('th', {scope: 'col'}, title))));
    }
    const kinds = [['', 'every kind'], ['tag', 'tag'], ['channel', 'channel'], ['eas', 'EAS'], ['link', 'link'],
                   ['alarm', 'alarm']];
    for (const select of [kindFilter, document.getElementById('search-kind')]) {
        select.append(...kinds.map(([value, text]) => el('option', {value}, text)));
    }

    // A filter chosen now applies to the rows already shown too.
    for (const filter of [portalFilter, kindFilter]) {
        filter.addEventListener('change', () => {
            for (const shown of [...feed.rows]) {
                if ((portalFilter.value && shown.dataset.portal !== portalFilter.value) ||
                    (kindFilter.value && shown.dataset.kind !== kindFilter.value)) {
                    shown.remove();
                }
            }
        });
    }

    pause.addEventListener('click', () => {
        paused = !paused;
        pause.textContent = paused ? 'Resume' : 'Pause';
        pause.setAttribute('aria-pressed', String(paused));
        if (!paused) {
            held.forEach(show);
            held = [];
            document.body.dataset.held = '0';
        }
        feedState.textContent = paused ? 'Paused: new events wait until you resume.' : 'Following live events.';
    });

    function utc(localValue) {
        if (!localValue) return '';
        const d = new Date(localValue);
        return isNaN(d) ? null : d.toISOString().replace(/\.\d{3}Z$/, 'Z');
    }

    document.getElementById('search').addEventListener('submit', async (submit) => {
        submit.preventDefault();
        const state = document.getElementById('search-state');
        const from = utc(document.getElementById('search-from').value);
        const to = utc(document.getElementById('search-to').value);
        if (from === null || to === null) {
            state.textContent = 'Give the times as date and time.';
            return;
        }
        const query = new URLSearchParams({limit: '1000'});
        if (from) query.set('from', from);
        if (to) query.set('to', to);
        const portal = document.getElementById('search-portal').value;
        const kind = document.getElementById('search-kind').value;
        if (portal) query.set('portal', portal);
        if (kind) query.set('kind', kind);
        state.textContent = 'Searching…';
        let answer;
        try {
            answer = await Talvex.api('/console/api/events?' + query);
        } catch (failure) {
            state.textContent = 'The search got no answer from the gateway: ' + failure.message;
            return;
        }
        if (!answer.ok) {
            state.textContent = answer.body.error;
            return;
        }
        const events = answer.body.events || [];
        document.getElementById('results').replaceChildren(...events.map(row));
        state.textContent = events.length + ' events found' + (answer.body.more ? ' (the first ' + events.length + ')' : '');
    });

    Talvex.start('events.html').then(async () => {
        for (const portal of await Talvex.portals()) {
            for (const select of [portalFilter, document.getElementById('search-portal')]) {
                select.append(el('option', {value: portal.id}, portal.name || portal.id));
            }
        }
        Talvex.follow((event) => {
            if (!paused) return show(event);
            held.push(event);
            document.body.dataset.held = String(held.length);
        }, (open) => {
            if (!paused) feedState.textContent = open ? 'Following live events.' : 'Reconnecting to the gateway…';
        });
        document.body.dataset.loaded = 'true';
    });
})();
