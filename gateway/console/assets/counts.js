// People in and out per hour of a day or per day of a month, as a chart
// and as a table of the same figures.
'use strict';

(() => {
    const {el} = Talvex;
    const span = document.getElementById('span');
    const day = document.getElementById('day');
    const month = document.getElementById('month');
    const portal = document.getElementById('portal');
    const state = document.getElementById('counts-state');
    let chart = null;
    // The figures drawn last, read by the browser tests.
    window.talvexCounts = null;

    day.value = Talvex.localDay();
    month.value = day.value.slice(0, 7);
    span.addEventListener('change', () => {
        day.disabled = span.value !== 'day';
        month.disabled = span.value !== 'month';
    });

    function query(format) {
        const period = span.value === 'day' ? day.value : month.value;
        const q = new URLSearchParams({period, tz_offset: String(Talvex.offsetMinutes())});
        if (portal.value) q.set('portal', portal.value);
        if (format) q.set('format', format);
        return q;
    }

    function draw(buckets) {
        const labels = buckets.map((b) => b.label);
        const sets = [
            {label: 'In', data: buckets.map((b) => b.in), backgroundColor: '#0b5cad'},
            {label: 'Out', data: buckets.map((b) => b.out), backgroundColor: '#b35900'},
        ];
        if (typeof Chart === 'undefined') {
            state.textContent = 'The chart is not available (the charting library is not installed); the table shows the figures.';
        } else if (chart) {
            chart.data.labels = labels;
            chart.data.datasets = sets;
            chart.update();
        } else {
            chart = new Chart(document.getElementById('chart'), {
                type: 'bar',
                data: {labels, datasets: sets},
                options: {responsive: true, maintainAspectRatio: false, animation: false,
                          scales: {y: {beginAtZero: true, ticks: {precision: 0}}}},
            });
        }
        document.getElementById('bucket-head').textContent = span.value === 'day' ? 'Hour' : 'Day';
        document.getElementById('counts-table').replaceChildren(...buckets.map((b) =>
            el('tr', {}, el('th', {scope: 'row'}, b.label), el('td', {}, b.in), el('td', {}, b.out), el('td', {}, b.eas))));
        const sum = (field) => buckets.reduce((s, b) => s + b[field], 0);
        document.getElementById('total-in').textContent = sum('in');
        document.getElementById('total-out').textContent = sum('out');
        document.getElementById('total-eas').textContent = sum('eas');
        window.talvexCounts = {labels, in: sum('in'), out: sum('out'), eas: sum('eas'),
                               chart: chart ? chart.data.datasets.map((d) => d.data.reduce((s, v) => s + v, 0)) : null};
    }

    async function show() {
        const period = span.value === 'day' ? day.value : month.value;
        if (!period) {
            state.textContent = 'Choose a ' + span.value + ' first.';
            return;
        }
        document.getElementById('csv').href = '/console/api/counts?' + query('csv');
        const answer = await Talvex.api('/console/api/counts?' + query());
        if (!answer.ok) {
            state.textContent = answer.body.error;
            return;
        }
        // With a portal chosen, the site's figures are that portal's alone.
        state.textContent = '';
        draw(answer.body.site);
        document.body.dataset.loaded = 'true';
    }

    document.getElementById('period-form').addEventListener('submit', (submit) => {
        submit.preventDefault();
        show();
    });

    Talvex.start('counts.html').then(async () => {
        for (const p of await Talvex.portals()) portal.append(el('option', {value: p.id}, p.name || p.id));
        await show();
    });
})();
