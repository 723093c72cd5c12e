// An OpenID Connect provider for the tests of single sign-on: npm's
// oidc-provider with its own login pages (any password logs in as the name
// given), one confidential client with the redirect the test names, and
// users whose groups claim the test sets. The claims go into the ID token
// itself, as the server reads them there. The grant is given at once:
// there is no consent page to click through.
//
//   node oidc_provider.mjs MODULES PORT CLIENT_ID CLIENT_SECRET REDIRECT_URI USERS_JSON
//
// MODULES: the node_modules folder npm installed oidc-provider into.
// USERS_JSON: {"carol": ["auditors"], ...}. It prints "listening" once it
// answers, and runs until it is stopped.
import {join} from "node:path";
import {pathToFileURL} from "node:url";

const [modules, port, clientId, clientSecret, redirectUri, usersJson] = process.argv.slice(2);
const {default: Provider} = await import(pathToFileURL(join(modules, "oidc-provider", "lib", "index.js")).href);
const users = JSON.parse(usersJson);

const configuration = {
  clients: [{
    client_id: clientId,
    client_secret: clientSecret,
    redirect_uris: [redirectUri],
    grant_types: ["authorization_code"],
    response_types: ["code"],
    token_endpoint_auth_method: "client_secret_basic",
  }],
  claims: {openid: ["sub"], profile: ["preferred_username", "groups"]},
  conformIdTokenClaims: false,
  findAccount: async (ctx, id) => ({
    accountId: id,
    claims: async () => ({sub: "id-" + id, preferred_username: id, groups: users[id] || []}),
  }),
  loadExistingGrant: async ctx => {
    const grant = new ctx.oidc.provider.Grant({clientId: ctx.oidc.client.clientId,
                                               accountId: ctx.oidc.session.accountId});
    grant.addOIDCScope("openid profile");
    grant.addOIDCClaims(["preferred_username", "groups"]);
    await grant.save();
    return grant;
  },
  pkce: {required: () => true},
  features: {devInteractions: {enabled: true}},
  cookies: {keys: ["orva-test-cookie-key"]},
};

const provider = new Provider(`http://127.0.0.1:${port}`, configuration);
provider.listen(Number(port), "127.0.0.1", () => console.log("listening"));
