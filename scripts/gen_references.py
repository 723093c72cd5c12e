#!/usr/bin/env python3
"""The references made from the code.

  gen_references.py settings-md TABLES OUT
      docs/settings.md from the settings files' tables (TABLES: the JSON
      gen_reference_tables writes).
  gen_references.py api-md OPENAPI OUT
      docs/api.md from the admin API's description (api/static/openapi.json,
      the one GET /openapi.json serves and a unit test holds to the route
      table).
  gen_references.py man SOURCE TABLES OUT
      A man page's scdoc source with its line @SETTINGS_REFERENCE@ replaced
      by the settings reference, for scdoc to render.

What a settings file touches (its window page, the protocols) is said below
per file: a file this script does not know stops it, so that a new settings
file is placed here when it is made. Everything else comes from the tables.
"""
import json
import re
import sys

# For each settings file's group (SettingsFile::group): the settings
# window's page of its rows that have a control there, and what the
# settings act on.
FILES = {
    'config': ('構成', "FTP's port and time-outs; the FTP root, the session limit and the failure "
                       "rules, which every protocol's sessions share"),
    'tls': ('TLS', "FTPS (explicit and implicit); the certificate is the one every TLS listener "
                   "presents: the web client and WebDAV, the web console, the admin API over TCP"),
    'network': ('ネットワーク', "FTP (names, passive ports, bandwidth, implicit FTPS); every listener's "
                               "address and the PROXY protocol; the admin API over TCP, the web console; "
                               "a service's drain and its node name"),
    'log': ('ログ', "the log, the security log and the transfer log of every protocol; the logins' "
                   "verified passwords; the hooks' queue"),
    'store': (None, "where every protocol's accounts, rules, bans and live sessions are kept: "
                    "the data folder's files or a PostgreSQL store shared by a site"),
    'accounts': (None, "every protocol's logins: a missing home"),
    'defender': ('防御', "every protocol's connections and logins: scores, bans, per-address limits, "
                        "account locks"),
    'sftp': ('SFTP', "SFTP"),
    'web': (None, "the web client and WebDAV (HTTPS)"),
    'ldap': ('ユーザ → ディレクトリ', "every protocol's logins by a name no local account holds"),
    'oidc': (None, "the web console's logins through an OpenID Connect provider"),
    'objectStore': (None, "the files of the accounts whose storage names the store (object:NAME/...), "
                          "over every protocol"),
}

SETTINGS_HEAD = """# Settings reference

Every setting of the server's settings files, made from the files' own
tables when the product is built: what `orva-ftpd-admin settings describe`
lists, `orva-ftpd-admin settings set KEY VALUE` sets, the admin API's
`GET /settings` and `PATCH /settings` and the web console's Settings page
show and change (all by the key below), and the server reads at its start
and at a reload. Do not edit this page: it is written by
`cmake --build build --target update_references` (see
[development.md](development.md#a-setting)).

- **Takes effect**: when a running server takes a change: *at once*,
  *next session*, *next transfer*, or *next start* (a restart).
- **Page**: whether the settings window shows it on the page named for its
  file.
- **Site**: *site* settings are the same on every server of a site that
  shares a PostgreSQL store; the others are each machine's own.
- A row without a key is kept in its file but not on the command line, the
  API or the console.
"""


def fail(message):
    sys.stderr.write('gen_references: %s\n' % message)
    sys.exit(1)


def cell(text):
    return str(text).replace('\\', '\\\\').replace('|', '\\|').replace('\n', ' ')


def file_facts(settings_file):
    group = settings_file['group']
    if group not in FILES:
        fail('the settings file %s (group %s) is not in scripts/gen_references.py\'s FILES: say there '
             'which window page shows it and what it acts on' % (settings_file['path'], group))
    return FILES[group]


def settings_md(tables):
    out = [SETTINGS_HEAD]
    for settings_file in tables['settings']:
        page, touches = file_facts(settings_file)
        out.append('## `%s`\n' % settings_file['path'])
        line = '%s. Acts on: %s.' % (settings_file['title'][0].upper() + settings_file['title'][1:], touches)
        if any(row['onPage'] for row in settings_file['rows']):
            if not page:
                fail('rows of %s have a control on a page of the settings window: name the page in '
                     'scripts/gen_references.py\'s FILES' % settings_file['path'])
            line += ' Window page: %s.' % page
        out.append(line + '\n')
        out.append('| Key | Type | Default | Range | Takes effect | Page | Site | What it is |')
        out.append('|---|---|---|---|---|---|---|---|')
        for row in settings_file['rows']:
            key = '`%s`' % row['key'] if row['key'] else '(%s, in the file only)' % row['element']
            out.append('| %s | %s | %s | %s | %s | %s | %s | %s |' % (
                key, row['type'], cell(row['default']), cell(row['range']), row['effect'],
                'yes' if row['onPage'] else '', 'site' if row['site'] else '', cell(row['description'])))
        out.append('')
    return '\n'.join(out)


def scd_escape(text):
    return re.sub(r'([\\*_])', r'\\\1', str(text))


def settings_scd(tables):
    """The SETTINGS REFERENCE of a man page (scdoc)."""
    out = ['# SETTINGS REFERENCE', '',
           'Every setting by its key (*orva-ftpd-admin settings set* _KEY_ _VALUE_, the admin',
           "API's PATCH /settings, the web console's Settings page), with its type, default,",
           'range and when a running server takes a change, by the file that keeps it in the',
           'data folder. Made from the settings files\' own tables when the program is built.', '']
    for settings_file in tables['settings']:
        _, touches = file_facts(settings_file)
        out.append('## %s' % scd_escape(settings_file['path']))
        out.append('')
        out.append('%s.' % scd_escape(touches[0].upper() + touches[1:]))
        out.append('')
        for row in settings_file['rows']:
            if not row['key']:
                continue
            out.append('*%s* (%s; %s; default %s; %s%s)' % (
                scd_escape(row['key']), row['type'], scd_escape(row['range']), scd_escape(row['default']),
                row['effect'], '; site' if row['site'] else ''))
            out.append('\t%s' % scd_escape(row['description']))
            out.append('')
    return '\n'.join(out)


def schema_text(schema, components):
    if '$ref' in schema:
        return schema['$ref'].rsplit('/', 1)[-1]
    kind = schema.get('type', 'object')
    if kind == 'array':
        return 'array of %s' % schema_text(schema.get('items', {}), components)
    return kind


def operation_md(method, path, operation, components):
    summary = operation.get('summary', '')
    out = ['### `%s %s`' % (method.upper(), path), '', summary[:1].upper() + summary[1:] + '.', '']
    parameters = operation.get('parameters', [])
    if parameters:
        out.append('| Parameter | In | What it is |')
        out.append('|---|---|---|')
        for parameter in parameters:
            # A parameter shared by several routes stands once, in the components.
            if '$ref' in parameter:
                parameter = components.get('parameters', {}).get(parameter['$ref'].rsplit('/', 1)[-1], {})
            out.append('| `%s` | %s | %s |' % (parameter.get('name', ''), parameter.get('in', ''),
                                               cell(parameter.get('description', ''))))
        out.append('')
    body = operation.get('requestBody')
    if body:
        for kind, content in body.get('content', {}).items():
            out.append('Body: %s, %s.' % (kind, schema_text(content.get('schema', {}), components)))
            if content.get('schema', {}).get('properties'):
                out += [''] + members_md(content['schema'])
        if body.get('description'):
            out.append(body['description'] + '.')
        out.append('')
    out += ['Answers:', '']
    for status, response in operation.get('responses', {}).items():
        out.append('- %s: %s' % (status, response.get('description', '')))
    out.append('')
    return out


def properties_md(name, schema):
    out = ['### %s' % name, '']
    if schema.get('description'):
        out += [schema['description'] + '.', '']
    return out + members_md(schema)


def members_md(schema):
    out = []
    properties = schema.get('properties', {})
    if properties:
        out.append('| Member | Type | What it is |')
        out.append('|---|---|---|')
        for member, facts in properties.items():
            kind = schema_text(facts, {})
            if facts.get('enum'):
                kind += ': ' + ', '.join(str(v) for v in facts['enum'])
            if facts.get('readOnly'):
                kind += ' (answered only)'
            if facts.get('writeOnly'):
                kind += ' (sent only)'
            out.append('| `%s` | %s | %s |' % (member, cell(kind), cell(facts.get('description', ''))))
        out.append('')
    return out


def api_md(document):
    info = document.get('info', {})
    out = ['# Admin API reference', '',
           "The running server's admin API, route by route, made from the description the",
           'server itself serves at `GET /openapi.json` when the product is built. How to',
           'reach it (its socket, its TCP listener and token) is in',
           '[administration.md](administration.md). Do not edit this page: it is written by',
           '`cmake --build build --target update_references` (see',
           '[development.md](development.md#an-admin-command)).', '',
           info.get('description', ''), '']
    components = document.get('components', {})
    sections = {}
    for path, methods in document['paths'].items():
        first = path.strip('/').split('/')[0]
        sections.setdefault(first, []).append((path, methods))
    for first, paths in sections.items():
        out += ['## /%s' % first, '']
        for path, methods in paths:
            for method, operation in methods.items():
                out += operation_md(method, path, operation, components)
    schemas = components.get('schemas', {})
    if schemas:
        out += ['## Objects', '']
        for name, schema in schemas.items():
            out += properties_md(name, schema)
    return re.sub(r'\n{3,}', '\n\n', '\n'.join(out)).rstrip('\n') + '\n'


def write(path, text):
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


def load(path):
    with open(path, encoding='utf-8') as f:
        return json.load(f)


def main(args):
    if len(args) == 3 and args[0] == 'settings-md':
        write(args[2], settings_md(load(args[1])))
    elif len(args) == 3 and args[0] == 'api-md':
        write(args[2], api_md(load(args[1])))
    elif len(args) == 4 and args[0] == 'man':
        with open(args[1], encoding='utf-8') as f:
            source = f.read()
        if source.count('@SETTINGS_REFERENCE@\n') != 1:
            fail('%s has no line @SETTINGS_REFERENCE@' % args[1])
        write(args[3], source.replace('@SETTINGS_REFERENCE@\n', settings_scd(load(args[2])) + '\n'))
    else:
        fail('usage: gen_references.py settings-md TABLES OUT | api-md OPENAPI OUT | man SOURCE TABLES OUT')


if __name__ == '__main__':
    main(sys.argv[1:])
