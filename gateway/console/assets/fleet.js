// One tile per portal, redrawn when a live event arrives and every few
// seconds for the ages.
'use strict';

(() => {
    const {el} = Talvex;
    const tiles = document.getElementById('tiles');
    const filter = document.getElementById('state-filter');
    const summary = document.getElementById('summary');
    let portals = [];
    let today = {portals: {}};
    const lastEvents = {};

    function total(buckets, field) {
        return (buckets || []).reduce((sum, bucket) => sum + (bucket[field] || 0), 0);
    }

    function tile(portal) {
        const state = Talvex.linkState(portal);
        const since = portal.since;
        const detail = Talvex.lastError(portal);
        const last = lastEvents[portal.id] || (today.last_events || {})[portal.id];
        const counts = today.portals[portal.id];
        const name = portal.name || portal.id;
        return el('article', {class: 'tile', 'data-portal': portal.id, 'data-state': state},
            el('h2', {}, el('a', {href: 'portal.html?id=' + encodeURIComponent(portal.id)}, name)),
            el('span', {class: 'state ' + state, 'data-field': 'state'}, state),
            el('dl', {},
                el('dt', {}, 'since'), el('dd', {'data-field': 'since'}, Talvex.localTime(since)),
                state === 'down' ? [el('dt', {}, 'error'), el('dd', {'data-field': 'detail'}, detail || '')] : null,
                el('dt', {}, 'last event'),
                el('dd', {'data-field': 'last-event'}, last ? Talvex.localTime(last) + ' (' + Talvex.age(last) + ')' : 'none today'),
                el('dt', {}, 'people today'),
                el('dd', {'data-field': 'people'}, 'in ' + total(counts, 'in') + ', out ' + total(counts, 'out')),
                el('dt', {}, 'EAS alarms today'), el('dd', {'data-field': 'eas'}, total(counts, 'eas')),
                el('dt', {}, 'outbox'), el('dd', {'data-field': 'outbox'}, Talvex.outbox(portal) || 'none')));
    }

    function draw() {
        const shown = portals.filter((p) => filter.value === 'all' || Talvex.linkState(p) === filter.value);
        tiles.replaceChildren(...shown.map(tile));
        const up = portals.filter((p) => Talvex.linkState(p) === 'up').length;
        summary.textContent = portals.length + ' portals, ' + up + ' up, ' + (portals.length - up) + ' not up';
    }

    async function refresh() {
        const [list, counts] = await Promise.all([
            Talvex.portals(),
            Talvex.api('/console/api/counts?period=' + Talvex.localDay() + '&tz_offset=' + Talvex.offsetMinutes()),
        ]);
        portals = list;
        if (counts.ok) today = counts.body;
        draw();
        document.body.dataset.loaded = 'true';
    }

    let pending = null;
    function refreshSoon() {
        if (pending) return;
        pending = setTimeout(() => {
            pending = null;
            refresh();
        }, 250);
    }

    filter.addEventListener('change', draw);
    Talvex.start('fleet.html').then(() => {
        refresh();
        Talvex.follow((event) => {
            const portal = event.data && event.data.portal;
            if (portal) lastEvents[portal] = event.time;
            refreshSoon();
        });
        setInterval(refresh, 5000);
    });
})();
