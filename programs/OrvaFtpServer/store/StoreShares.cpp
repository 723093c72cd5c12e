#include "StoreShares.h"

namespace StoreShares {

namespace {

#define SHARE_COLUMNS \
    "id, token, account, path, kind, folder, created, expires, password_hash, use_limit, uses, addresses, made_by"

Share shareAt(const StoreResult& rows, int row)
{
    Share share;
    share.id = rows.text(row, 0);
    share.token = rows.text(row, 1);
    share.account = rows.text(row, 2);
    share.path = rows.text(row, 3);
    share.kind = rows.text(row, 4) == "drop" ? Share::Kind::DROP : Share::Kind::READ;
    share.folder = rows.text(row, 5) == "t";
    share.created = rows.number(row, 6);
    share.expires = rows.number(row, 7);
    share.passwordHash = rows.text(row, 8);
    share.limit = rows.number(row, 9);
    share.uses = rows.number(row, 10);
    share.addresses = rows.text(row, 11);
    share.madeBy = rows.text(row, 12);
    return share;
}

std::vector<Share> sharesOf(const StoreResult& rows)
{
    std::vector<Share> shares;
    for (int row = 0; row < rows.rows(); ++row) shares.push_back(shareAt(rows, row));
    return shares;
}

}  // namespace

std::vector<Share> read(StoreConnection& connection, const std::string& account)
{
    return sharesOf(connection.exec("SELECT " SHARE_COLUMNS " FROM share_link"
                                    " WHERE $1 = '' OR account = $1 ORDER BY created, id",
                                    {account}));
}

std::optional<Share> findByToken(StoreConnection& connection, const std::string& token)
{
    if (!ShareList::isTokenForm(token)) return std::nullopt;
    StoreResult rows = connection.exec("SELECT " SHARE_COLUMNS " FROM share_link WHERE token = $1", {token});
    if (rows.rows() != 1) return std::nullopt;
    return shareAt(rows, 0);
}

bool add(StoreConnection& connection, const Share& share)
{
    StoreResult added = connection.exec(
        "INSERT INTO share_link (" SHARE_COLUMNS ") VALUES ($1, $2, $3, $4, $5, $6::boolean, $7::bigint, $8::bigint,"
        " $9, $10::bigint, $11::bigint, $12, $13) ON CONFLICT DO NOTHING RETURNING id",
        {share.id, share.token, share.account, share.path, std::string(Share::kindName(share.kind)),
         std::string(share.folder ? "true" : "false"), std::to_string(share.created), std::to_string(share.expires),
         share.passwordHash, std::to_string(share.limit), std::to_string(share.uses), share.addresses,
         share.madeBy});
    return added.rows() == 1;
}

std::optional<Share> revoke(StoreConnection& connection, const std::string& tokenOrId, const std::string& account)
{
    StoreResult removed = connection.exec("DELETE FROM share_link WHERE (token = $1 OR id = $1)"
                                          " AND ($2 = '' OR account = $2) RETURNING " SHARE_COLUMNS,
                                          {tokenOrId, account});
    if (removed.rows() == 0) return std::nullopt;
    return shareAt(removed, 0);
}

std::size_t revokeAccount(StoreConnection& connection, const std::string& account)
{
    return static_cast<std::size_t>(
        connection.exec("DELETE FROM share_link WHERE account = $1 RETURNING id", {account}).rows());
}

ShareList::Use take(StoreConnection& connection, const std::string& token)
{
    // The limit is held by the row's own lock: of concurrent uses, the
    // ones beyond the limit find it reached.
    if (connection
            .exec("UPDATE share_link SET uses = uses + 1 WHERE token = $1 AND (use_limit = 0 OR uses < use_limit)"
                  " RETURNING uses",
                  {token})
            .rows() == 1)
        return ShareList::Use::TAKEN;
    return connection.exec("SELECT 1 FROM share_link WHERE token = $1", {token}).rows() == 1
               ? ShareList::Use::USED_UP
               : ShareList::Use::GONE;
}

#undef SHARE_COLUMNS

}  // namespace StoreShares
