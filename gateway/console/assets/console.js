// What every console page shares: the session, calls to the gateway, the
// page header, and building elements. Text from the gateway goes into the
// page only as text nodes, never as markup.
'use strict';

const Talvex = (() => {
    let session = null;

    function loginUrl() {
        const here = location.pathname.replace(/^\/console\//, '') + location.search;
        return '/console/login.html?next=' + encodeURIComponent(here);
    }

    // fetch with the session cookie; POSTs carry the anti-forgery token.
    async function api(path, options = {}) {
        const init = {credentials: 'same-origin', headers: {}, method: options.method || 'GET'};
        if (options.body !== undefined) {
            init.headers['Content-Type'] = 'application/json';
            init.body = JSON.stringify(options.body);
        }
        if (init.method !== 'GET' && session) {
            init.headers['X-CSRF-Token'] = session.csrf_token;
        }
        const response = await fetch(path, init);
        if (response.status === 401 && !options.allowLoggedOut) {
            location.assign(loginUrl());
            throw new Error('not logged in');
        }
        let body = null;
        try {
            body = await response.json();
        } catch (e) {
            body = {error: 'the gateway answered ' + response.status + ' without JSON'};
        }
        return {status: response.status, ok: response.ok, body};
    }

    // el('td', {class: 'raw'}, 'text', childElement)
    function el(tag, attributes = {}, ...children) {
        const node = document.createElement(tag);
        for (const [name, value] of Object.entries(attributes)) {
            if (value === undefined || value === null || value === false) continue;
            if (name.startsWith('on')) {
                node.addEventListener(name.slice(2), value);
            } else {
                node.setAttribute(name, value === true ? '' : String(value));
            }
        }
        for (const child of children.flat()) {
            if (child === undefined || child === null) continue;
            node.append(child instanceof Node ? child : document.createTextNode(String(child)));
        }
        return node;
    }

    function pad(n) {
        return String(n).padStart(2, '0');
    }

    // Local time, with the T of the project's time format.
    function localTime(iso) {
        if (!iso) return '';
        const d = new Date(iso);
        if (isNaN(d)) return String(iso);
        return d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate()) + 'T' +
            pad(d.getHours()) + ':' + pad(d.getMinutes()) + ':' + pad(d.getSeconds());
    }

    function age(iso) {
        if (!iso) return '';
        const seconds = Math.max(0, Math.round((Date.now() - Date.parse(iso)) / 1000));
        if (seconds < 90) return seconds + ' s ago';
        if (seconds < 5400) return Math.round(seconds / 60) + ' min ago';
        if (seconds < 129600) return Math.round(seconds / 3600) + ' h ago';
        return Math.round(seconds / 86400) + ' days ago';
    }

    function localDay(date = new Date()) {
        return date.getFullYear() + '-' + pad(date.getMonth() + 1) + '-' + pad(date.getDate());
    }

    // Minutes east of UTC, as the counts route takes them.
    function offsetMinutes() {
        return -new Date().getTimezoneOffset();
    }

    function kindOf(event) {
        const match = /\.portal\.([a-z]+)\.v\d+$/.exec(event.type || '');
        return match ? match[1] : (event.type || 'unknown');
    }

    // "up", "down", "connecting" or "disabled", as the gateway reports it.
    function linkState(portal) {
        return ['up', 'down', 'connecting', 'disabled'].includes(portal.link) ? portal.link : 'unknown';
    }

    // The library's detail of the portal's last failure, with its result.
    function lastError(portal) {
        const error = portal.last_error;
        if (!error) return '';
        return (error.detail || '') + ' (' + error.result + ', ' + error.result_name + ')';
    }

    function outbox(portal) {
        return Object.entries(portal.outbox || {}).map(([output, state]) => output + ' ' + state.depth).join(', ');
    }

    function header(current) {
        const pages = [['fleet.html', 'Fleet'], ['events.html', 'Live events'], ['counts.html', 'Counts']];
        const who = el('span', {id: 'who'});
        const logout = el('button', {type: 'button', id: 'logout'}, 'Log out');
        logout.addEventListener('click', async () => {
            await api('/console/api/logout', {method: 'POST', body: {}});
            location.assign('/console/login.html');
        });
        const bar = el('header', {},
            el('a', {class: 'skip', href: '#main'}, 'Skip to content'),
            el('span', {class: 'brand'}, 'talvexd console'),
            el('nav', {'aria-label': 'Pages'}, el('ul', {}, pages.map(([href, text]) =>
                el('li', {}, el('a', {href, 'aria-current': href === current ? 'page' : null}, text))))),
            el('div', {class: 'who'}, who, logout));
        document.body.prepend(bar);
        return who;
    }

    // Loads the session (or goes to the login page) and draws the header.
    async function start(current) {
        const who = header(current);
        const answer = await api('/console/api/session');
        session = answer.body;
        who.textContent = session.user + ' (' + session.role + ')';
        document.body.dataset.role = session.role;
        return session;
    }

    // Live events from the gateway; calls onEvent with each one.
    function follow(onEvent, onState) {
        const source = new EventSource('/console/api/stream');
        source.onmessage = (message) => {
            let event;
            try {
                event = JSON.parse(message.data);
            } catch (e) {
                return;
            }
            onEvent(event);
        };
        source.onopen = () => onState && onState(true);
        source.onerror = () => onState && onState(false);
        return source;
    }

    async function portals() {
        const answer = await api('/console/api/portals');
        return Array.isArray(answer.body) ? answer.body : (answer.body.portals || []);
    }

    return {api, el, localTime, age, localDay, offsetMinutes, kindOf, linkState, lastError, outbox, start, follow,
            portals, session: () => session};
})();
