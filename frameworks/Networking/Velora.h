#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QUrl>

namespace velora {

// One catalogue request. Paths, methods and bodies are those of docs/catalogue-api.md.
class Velora {
public:
    enum class Case {
        section, category, collection, image, editLikes, unlike, like, sections, favorites, categories, search
    };

    // Whether the request carries the account token.
    enum class Authentication {
        none,      // never
        optional,  // when one is stored: the answer then says what the user likes
        required,  // account calls
    };

    static Velora section(QString id) { return Velora(Case::section, std::move(id)); }
    static Velora category(QString id) { return Velora(Case::category, std::move(id)); }
    static Velora collection(QString id) { return Velora(Case::collection, std::move(id)); }
    static Velora image(QString id) { return Velora(Case::image, std::move(id)); }
    static Velora editLikes(QString clnId, QSet<QString> insertIds, QSet<QString> deleteIds);
    static Velora unlike(QString clnId) { return Velora(Case::unlike, std::move(clnId)); }
    static Velora like(QString clnId) { return Velora(Case::like, std::move(clnId)); }
    static Velora sections() { return Velora(Case::sections, {}); }
    static Velora favorites() { return Velora(Case::favorites, {}); }
    static Velora categories() { return Velora(Case::categories, {}); }
    static Velora search(QString query) { return Velora(Case::search, std::move(query)); }

    Case value() const { return case_; }
    // The entity or collection id; the query text for search.
    const QString& argument() const { return argument_; }
    const QSet<QString>& insertIds() const { return insertIds_; }
    const QSet<QString>& deleteIds() const { return deleteIds_; }

    QByteArray method() const;
    // The request URL under `baseUrl`, ids percent-encoded as single path segments.
    QUrl url(const QUrl& baseUrl) const;
    // JSON body, empty for requests without one.
    QByteArray body() const;
    Authentication authentication() const;

    bool operator==(const Velora&) const = default;

private:
    Velora(Case value, QString argument) : case_(value), argument_(std::move(argument)) {}

    Case case_;
    QString argument_;
    QSet<QString> insertIds_;
    QSet<QString> deleteIds_;
};

} // namespace velora
