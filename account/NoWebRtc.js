(function () {
'use strict';
var apply = Reflect.apply, describe = Object.getOwnPropertyDescriptor, define = Object.defineProperty;
var isOwn = Object.prototype.hasOwnProperty, has = WeakSet.prototype.has, add = WeakSet.prototype.add;
var listen = EventTarget.prototype.addEventListener, targetOf = describe(Event.prototype, 'target').get;
var Observer = MutationObserver, observe = Observer.prototype.observe;
var viewOf = describe(Document.prototype, 'defaultView').get, matches = Element.prototype.matches;
var queryElement = Element.prototype.querySelectorAll, queryDocument = Document.prototype.querySelectorAll;
var countOf = describe(NodeList.prototype, 'length').get, item = NodeList.prototype.item;
var detach = Element.prototype.remove;
var names = ['RTCPeerConnection', 'webkitRTCPeerConnection', 'RTCSessionDescription', 'RTCIceCandidate',
    'RTCDataChannel', 'RTCRtpSender', 'RTCRtpReceiver', 'RTCRtpTransceiver', 'RTCDtlsTransport', 'RTCIceTransport',
    'RTCSctpTransport', 'RTCCertificate', 'RTCDTMFSender', 'RTCEncodedAudioFrame', 'RTCEncodedVideoFrame'];
var inserting = ['appendChild', 'insertBefore', 'replaceChild', 'append', 'prepend', 'before', 'after', 'replaceWith',
    'replaceChildren', 'insertAdjacentElement', 'insertAdjacentHTML', 'write', 'writeln', 'execCommand', 'insertNode',
    'surroundContents'];
var types = ['Node', 'Element', 'CharacterData', 'DocumentType', 'Document', 'DocumentFragment', 'ShadowRoot', 'Range'];
var owners = ['HTMLIFrameElement', 'HTMLFrameElement', 'HTMLObjectElement', 'HTMLEmbedElement'];
var guarded = new WeakSet();
var xhtml = 'http://www.w3.org/1999/xhtml';
// A script the policy refuses: it tells whether a document already routes its scripts through it.
var probe = '/* velora: trusted types probe */';
// A window's frames by index, up to the first missing: the page may replace its length.
function sweep(win) {
    for (var i = 0; ; i++) {
        var child;
        try { child = win[i]; } catch (e) { return; }
        if (!child) return;
        guard(child);
        sweep(child);
    }
}
function sweepAll() {
    // A window's methods insert nodes into any document of the page.
    guard(window.top);
    sweep(window.top);
}
function guardOf(value) {
    var win = value;
    try { win = apply(viewOf, value, []); } catch (e) {}
    if (win) guard(win);
    return value;
}
function strip(node) {
    try { if (apply(matches, node, ['object, embed'])) { apply(detach, node, []); return; } } catch (e) {}
    var found;
    try { found = apply(queryElement, node, ['object, embed']); } catch (e) {
        try { found = apply(queryDocument, node, ['object, embed']); } catch (e2) { return; }
    }
    for (var i = apply(countOf, found, []) - 1; i >= 0; i--) apply(detach, apply(item, found, [i]), []);
}
function guard(win) {
    // Once for each document: a frame keeps its window from one document to the next.
    var doc;
    try { doc = win.document; } catch (e) { return; }
    if (!doc || apply(has, guarded, [doc])) return;
    apply(add, guarded, [doc]);
    // A javascript: URL's document replaces a window's, and its own scripts run before this one
    // reaches it. Trusted Types route every such URL through the window's default policy, which
    // refuses it; every other script and markup passes unchanged. The policy is read from a meta
    // element only while it stands in the document's head, and holds once read: a document without
    // one (still waiting for its first markup, or not HTML) gets a head for a moment.
    try {
        win.trustedTypes.createPolicy('default', {__proto__: null,
            createHTML: function (value) { return value; },
            createScriptURL: function (value) { return value; },
            createScript: function (value, type, sink) { return sink === 'Location href' || value === probe ? null : value; }});
    } catch (e) {}
    enforce();
    function enforce() {
        try {
            // Every document's guard reaches every window: the first to switch the rule on is enough,
            // as each meta more is heard by every guard of the window.
            try { doc.createElementNS(xhtml, 'script').text = probe; } catch (e) { return; }
            var meta = doc.createElementNS(xhtml, 'meta');
            meta.setAttribute('http-equiv', 'Content-Security-Policy');
            meta.setAttribute('content', "require-trusted-types-for 'script'");
            if (doc.head) { doc.head.appendChild(meta); return; }
            var head = doc.createElementNS(xhtml, 'head'), root = doc.documentElement;
            head.appendChild(meta);
            if (root) {
                root.insertBefore(head, root.firstChild);
                head.remove();
                return;
            }
            root = doc.createElementNS(xhtml, 'html');
            root.appendChild(head);
            doc.appendChild(root);
            root.remove();
        } catch (e) {}
    }
    for (var n = 0; n < names.length; n++) try { delete win[names[n]]; } catch (e) {}
    function after(owner, name) {
        if (!owner || !apply(isOwn, owner, [name])) return;
        var original = owner[name];
        if (typeof original !== 'function') return;
        owner[name] = function () { try { return apply(original, this, arguments); } finally { sweepAll(); } };
    }
    function reading(owner, name) {
        var d = owner && describe(owner, name);
        if (!d) return;
        if (!d.get) { var call = d.value; owner[name] = function () { return guardOf(apply(call, this, arguments)); }; return; }
        define(owner, name, {__proto__: null, configurable: true, enumerable: d.enumerable,
            get: function () { return guardOf(apply(d.get, this, [])); }, set: d.set});
    }
    function writing(owner, name) {
        var d = owner && describe(owner, name);
        if (!d || !d.set) return;
        define(owner, name, {__proto__: null, configurable: true, enumerable: d.enumerable, get: d.get,
            set: function (value) { try { apply(d.set, this, [value]); } finally { sweepAll(); } }});
    }
    for (var t = 0; t < types.length; t++) {
        var type = win[types[t]];
        for (var m = 0; m < inserting.length; m++) after(type && type.prototype, inserting[m]);
    }
    // A document opened again has lost its listeners and its window's.
    var open = win.Document.prototype.open;
    win.Document.prototype.open = function () {
        try { return apply(open, this, arguments); } finally { listenTo(guardOf(this)); sweepAll(); }
    };
    writing(win.Element.prototype, 'innerHTML');
    writing(win.Element.prototype, 'outerHTML');
    writing(win.ShadowRoot.prototype, 'innerHTML');
    for (var o = 0; o < owners.length; o++) {
        var p = win[owners[o]] && win[owners[o]].prototype;
        reading(p, 'contentWindow');
        reading(p, 'contentDocument');
        reading(p, 'getSVGDocument');
    }
    listenTo(doc);
    // The parser's nodes: its next script runs only after these are heard.
    try {
        apply(observe, new Observer(function () { strip(doc); sweepAll(); }),
              [doc, {__proto__: null, childList: true, subtree: true}]);
    } catch (e) {}
    strip(doc);
    sweepAll();
}
function inserted(event) {
    strip(apply(targetOf, event, []));
    sweepAll();
}
function listenTo(doc) {
    try {
        // Any node put into the document, by any method or setter, before the method returns:
        // the first listener on the window's capture is the first to hear it.
        apply(listen, apply(viewOf, doc, []), ['DOMNodeInserted', inserted, true]);
        // A frame that loaded a document of the page's own making (a frame's load passes the
        // document, not the window).
        apply(listen, doc, ['load', sweepAll, true]);
    } catch (e) {}
}
guard(window);
})();
