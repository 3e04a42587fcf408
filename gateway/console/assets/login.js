'use strict';

document.getElementById('login').addEventListener('submit', async (submit) => {
    submit.preventDefault();
    const error = document.getElementById('login-error');
    error.textContent = '';
    const answer = await Talvex.api('/console/api/login', {
        method: 'POST',
        allowLoggedOut: true,
        body: {user: document.getElementById('user').value, secret: document.getElementById('secret').value},
    });
    if (!answer.ok) {
        error.textContent = answer.body.error || ('refused (' + answer.status + ')');
        return;
    }
    // Only a page of this console, never another site.
    const next = new URLSearchParams(location.search).get('next') || '';
    location.assign('/console/' + (/^[a-z]+\.html(\?[^:]*)?$/.test(next) ? next : 'fleet.html'));
});
