'use strict';
// The package under node's require(), on every node the package supports (the ES module entry
// needs node 20.19 or later for require()). The work is the ES module's: it is imported on the
// first call of load(), which is asynchronous anyway. From then on the module's other exports
// (Status, DefectKind, Mode, VelmoraError, ...) are on this module's exports too, so that an
// error thrown by the library is an instance of the same VelmoraError class.
let entry = null;

async function load(options) {
    if (entry === null) {
        entry = await import('./node.js');
        for (const [name, value] of Object.entries(entry)) {
            if (name !== 'load') exports[name] = value;
        }
    }
    return entry.load(options);
}

exports.load = load;
